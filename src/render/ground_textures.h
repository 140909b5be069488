// The ground's composed textures: the window sets near the camera and the
// block textures far away, drawn on the GPU from the tile textures, the
// decals and the baked shading (from the low-detail shading textures), into
// a framebuffer object or, without one, into the back buffer and copied out.
// Also the low-detail textures themselves and their round-robin rebuild.
#pragma once
#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "track/ground_windows.h"

struct HeightField;

// The composed textures of one height field; the renderer keeps it beside
// the track (the height field itself carries none of it).
struct GroundTextures {
    std::vector<int> low_detail;          // W * W shading texture ids, row by row; 0 before built
    int low_detail_side = 0;              // W: each covers 448 cells a side, the last what is left
    std::vector<bool> low_detail_dirty;   // W * W: the shading under it changed since it was built
    int low_detail_cursor = 0;            // next one the round-robin rebuild looks at
    std::vector<int> blocks;              // one composed texture per 128-cell block, row by row
    std::vector<bool> block_dirty;        // per block: to be composed again
    int resolution = 128;                 // texels a side of every composed texture
    unsigned framebuffer = 0;             // composes into textures through it; 0: the back buffer
    GroundWindows windows;                // the window sets round the camera
    std::vector<uint32_t> seen_look;      // the height field's look stamps when last compared
    uint32_t seen_look_changes = 0;       // and its change count then
};

// Load time: the low-detail textures from the shading, every block and
// window texture as an R x R placeholder checkerboard with the filtering
// the GL side allows (the blocks are composed by the next update), and a
// framebuffer when one is asked for and available.
void ground_textures_create(GroundTextures* g, const HeightField* hf, int resolution, bool framebuffer);

// Deletes every texture and the framebuffer; g is empty afterwards.
void ground_textures_free(GroundTextures* g);

// Once a frame with the camera position: composes the dirty blocks, moves
// the windows with the camera and composes at most one window texture,
// from the coarsest level down to min_level.
void ground_textures_update(GroundTextures* g, const HeightField* hf, const float camera[3], int min_level);

// Composes texture from the square of tiles x tiles tiles whose first tile
// is (first_tile_x, first_tile_z). False, with the texture untouched, when
// the framebuffer is not complete.
bool ground_texture_generate(const GroundTextures* g, const HeightField* hf, GLuint texture, int first_tile_x,
                             int first_tile_z, int tiles);

// Marks dirty the low-detail textures under the height field's look squares
// that changed since the last call, then rebuilds up to count dirty ones,
// round robin from where the last call stopped; each one rebuilt marks its
// blocks dirty and stamps the windows over it out of date with frame.
void low_detail_refresh(GroundTextures* g, const HeightField* hf, int count, int frame);

// Whether large decals are drawn in pieces (set on the first update from the
// renderer string).
bool ground_textures_split_decals();
