// The ground's tile types and the painting of a track's tilemap from the
// material at every tile corner.
//
// A tile shows one material, a variant of one (name "A-altN"), or the edge
// between two ("A-B-dddd"): the digits say which corners are B, in the
// order north-west (low x, low z), north-east, south-west, south-east, the
// same as the picture's top-left, top-right, bottom-left, bottom-right; the
// first digit is the most significant bit of the mask. Each tile picks the
// type whose corners fit the materials at its own corners, so neighbouring
// tiles always agree where they meet.
#pragma once
#include <cstdint>
#include <string>
#include <vector>


// The materials of the ground; the plain tile types of every track's
// tileinfo come first in this order.
enum GroundSurface : uint8_t {
    SURF_DIRT = 0,    // worked course dirt
    SURF_PACKED,      // hard-packed faces and landings
    SURF_LOOSE,       // loose, cut-up dirt in the corners
    SURF_SAND,
    SURF_GRASS,
    SURF_MUD,
    SURF_WATER,
    SURF_COUNT
};

// Mask bit of each corner: north-west, north-east, south-west, south-east.
constexpr int GROUND_CORNER_BIT[4] = {8, 4, 2, 1};
// Variants -alt1 .. -alt3 of every plain material a track shows.
constexpr int GROUND_ALTS = 3;
// Further drawings of every transition, in the folders alt1/ .. alt2/ under
// the same name (and so the same code): the edge meets its neighbours at
// the same places but runs its own way between them, so a long straight
// edge does not repeat tile after tile.
constexpr int GROUND_EDGE_ALTS = 2;

struct GroundTile {
    uint8_t base = 0;     // material A; the material itself for plain tiles and variants
    uint8_t other = 0;    // material B; equal to base for plain tiles and variants
    uint8_t mask = 0;     // corners that are B (GROUND_CORNER_BIT); 0 unless a transition
    uint8_t alt = 0;      // 0, or 1..GROUND_ALTS for a variant of a plain tile, 1..GROUND_EDGE_ALTS of a transition
    uint8_t physics = 0;  // the material whose grip, rolling and roost the tile has
};

// Material names as the textures are called ("dirt", "grass", ...).
const char* ground_material_name(int material);

// The texture stem of a tile: "dirt", "grass-alt2", "dirt-grass-0110",
// "alt1/dirt-grass-0110" (a further drawing of that transition).
std::string ground_tile_stem(const GroundTile& t);
// The reverse, for the picture maker; false for a stem that is no tile.
bool ground_tile_from_stem(const std::string& stem, GroundTile* out);

// The material a tile shows at corner k (0 north-west .. 3 south-east).
int ground_tile_corner(const GroundTile& t, int k);

// Where three or more materials meet in one tile, its odd corner out takes
// one of the tile's other materials, the one most of its neighbours have,
// until every tile has at most two. Among equals the material that gives
// way first changes (grass, then sand, packed, loose, dirt, mud; water
// never). corners is (tiles + 1)^2, rows of constant z.
void ground_corners_settle(std::vector<uint8_t>* corners, int tiles);

// Paints the tilemap from settled corner materials: the types the track
// lists (the seven plain materials first, in GroundSurface order, then the
// variants of the materials shown whole somewhere, then the sixteen
// transitions of every pair that meets, in each of its drawings) and each
// tile's type. Uniform tiles take the plain type or one of its variants,
// transitions one of their drawings, picked by a hash of the tile's
// position. The further drawings of transitions are left out when the
// types would not fit one tileinfo otherwise; false when even then not.
bool ground_paint(const std::vector<uint8_t>& corners, int tiles, uint32_t seed, std::vector<GroundTile>* types,
                  std::vector<uint8_t>* tilemap, std::string* error);

// The tileinfo listing these types with their textures and the grip,
// rolling resistance and roost of their physical material.
std::string ground_tileinfo(const std::vector<GroundTile>& types);
