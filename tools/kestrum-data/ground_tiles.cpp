#include "ground_tiles.h"

#include <algorithm>
#include <map>
#include <set>

#include "dataset.h"
#include "noise.h"

namespace {

const char* const material_names[SURF_COUNT] = {"dirt", "packed", "loose", "sand", "grass", "mud", "water"};

// Which material gives way where three meet: lowest first. Water never
// does; mud rings it, and the course surfaces hold against the land
// around them.
const int give_way_rank[SURF_COUNT] = {
    4,  // dirt
    2,  // packed
    3,  // loose
    1,  // sand
    0,  // grass
    5,  // mud
    6,  // water
};

// Grip (coefficient at contact speed, ft/s), rolling resistance (lbf at the
// surface, lbf fully sunk in) and roost of each material. Grip falls a
// little with speed; rolling resistance grows with how soft the ground is;
// roost colours match the dirt that is thrown.
const char* const material_physics[SURF_COUNT] = {
    // dirt
    "friction 1.10 2\nfriction 1.00 40\nfriction 0.92 100\n"
    "roll_resist 5 16 1\n"
    "roost count=8 dig=1 size=0.25 r=118 g=88 b=60 fade_a=-256\n",
    // packed
    "friction 1.15 2\nfriction 1.05 40\nfriction 0.98 100\n"
    "roll_resist 3 10 1\n"
    "roost count=4 dig=0.5 size=0.2 r=132 g=104 b=76 fade_a=-256\n",
    // loose
    "friction 0.92 2\nfriction 0.85 40\nfriction 0.80 100\n"
    "roll_resist 8 26 1\n"
    "roost count=14 dig=1.5 size=0.3 r=104 g=76 b=50 fade_a=-256\n",
    // sand
    "friction 0.78 2\nfriction 0.70 40\nfriction 0.66 100\n"
    "roll_resist 14 42 1\n"
    "roost count=18 dig=2 size=0.2 grow=5 drag=0.8 r=214 g=192 b=142 fade_a=-320\n",
    // grass
    "friction 0.80 2\nfriction 0.70 40\nfriction 0.62 100\n"
    "roll_resist 4 12 1\n"
    "roost count=3 dig=0.3 size=0.3 r=84 g=96 b=48 fade_a=-256\n",
    // mud
    "friction 0.55 2\nfriction 0.48 40\nfriction 0.44 100\n"
    "roll_resist 16 48 1\n"
    "roost count=10 dig=1 size=0.35 grow=2 drag=0.3 r=70 g=52 b=36 fade_a=-200\n",
    // water
    "friction 0.45 2\nfriction 0.40 40\n"
    "roll_resist 25 70 1\n"
    "roost splash=1 count=12 dig=0 slip_threshold=0 size=0.3 grow=6 drag=1.2 "
    "slow_angle=1.2 fast_angle=0.6 r=200 g=215 b=235 a=170 fade_a=-340\n",
};

int material_from_name(const std::string& name)
{
    for (int m = 0; m < SURF_COUNT; m++)
        if (name == material_names[m])
            return m;
    return -1;
}

// A transition between a and b, named with the material that holds first.
GroundTile transition(int a, int b, int mask)
{
    GroundTile t;
    if (give_way_rank[b] > give_way_rank[a]) {
        std::swap(a, b);
        mask ^= 15;
    }
    t.base = uint8_t(a);
    t.other = uint8_t(b);
    t.mask = uint8_t(mask);
    // The tile rides as the material of most of its corners; half and half
    // rides as the one that holds (the course side of an edge).
    int b_corners = ((mask >> 3) & 1) + ((mask >> 2) & 1) + ((mask >> 1) & 1) + (mask & 1);
    t.physics = uint8_t(b_corners > 2 ? b : a);
    return t;
}

// The four corner indices of tile (col, row) in a corner grid.
void tile_corner_index(int tiles, int col, int row, size_t out[4])
{
    size_t side = size_t(tiles) + 1;
    out[0] = size_t(row) * side + size_t(col);
    out[1] = out[0] + 1;
    out[2] = out[0] + side;
    out[3] = out[2] + 1;
}

}  // namespace

const char* ground_material_name(int material)
{
    return material >= 0 && material < SURF_COUNT ? material_names[material] : "";
}

std::string ground_tile_stem(const GroundTile& t)
{
    std::string a = material_names[t.base];
    if (t.other == t.base)
        return t.alt > 0 ? a + data_printf("-alt%d", t.alt) : a;
    std::string digits;
    for (int k = 0; k < 4; k++)
        digits += (t.mask & GROUND_CORNER_BIT[k]) ? '1' : '0';
    std::string folder = t.alt > 0 ? data_printf("alt%d/", t.alt) : std::string();
    return folder + a + "-" + material_names[t.other] + "-" + digits;
}

bool ground_tile_from_stem(const std::string& path, GroundTile* out)
{
    // A further drawing of a transition lies in a folder "altN/".
    int drawing = 0;
    std::string stem = path;
    size_t slash = path.find('/');
    if (slash != std::string::npos) {
        if (slash != 4 || path.compare(0, 3, "alt") != 0 || path[3] < '1' || path[3] > char('0' + GROUND_EDGE_ALTS))
            return false;
        drawing = path[3] - '0';
        stem = path.substr(slash + 1);
    }
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        size_t minus = stem.find('-', from);
        parts.push_back(stem.substr(from, minus == std::string::npos ? std::string::npos : minus - from));
        if (minus == std::string::npos)
            break;
        from = minus + 1;
    }
    int a = material_from_name(parts[0]);
    if (a < 0 || parts.size() > 3)
        return false;
    GroundTile t;
    t.base = t.other = t.physics = uint8_t(a);
    if (parts.size() == 2) {
        const std::string& v = parts[1];
        if (v.size() != 4 || v.compare(0, 3, "alt") != 0 || v[3] < '1' || v[3] > char('0' + GROUND_ALTS))
            return false;
        t.alt = uint8_t(v[3] - '0');
    } else if (parts.size() == 3) {
        int b = material_from_name(parts[1]);
        if (b < 0 || b == a || parts[2].size() != 4)
            return false;
        int mask = 0;
        for (int k = 0; k < 4; k++) {
            char d = parts[2][size_t(k)];
            if (d != '0' && d != '1')
                return false;
            mask |= d == '1' ? GROUND_CORNER_BIT[k] : 0;
        }
        t = transition(a, b, mask);
        if (t.base != a)
            return false;  // named the other way round
        t.alt = uint8_t(drawing);
    }
    if (drawing > 0 && t.other == t.base)
        return false;  // only transitions have further drawings
    *out = t;
    return true;
}

int ground_tile_corner(const GroundTile& t, int k) { return (t.mask & GROUND_CORNER_BIT[k]) ? t.other : t.base; }

void ground_corners_settle(std::vector<uint8_t>* corners, int tiles)
{
    std::vector<uint8_t>& m = *corners;
    int side = tiles + 1;
    // How far a tile is from fitting a type: materials beyond two.
    auto excess = [&](int col, int row) {
        if (col < 0 || row < 0 || col >= tiles || row >= tiles)
            return 0;
        size_t at[4];
        tile_corner_index(tiles, col, row, at);
        int seen = 0;
        for (size_t k : at)
            seen |= 1 << m[k];
        return std::max(0, __builtin_popcount(unsigned(seen)) - 2);
    };
    // The same summed over the four tiles around corner (ci, ri).
    auto excess_around = [&](int ci, int ri) {
        return excess(ci - 1, ri - 1) + excess(ci, ri - 1) + excess(ci - 1, ri) + excess(ci, ri);
    };
    // Where three meet, one corner takes another of the tile's materials:
    // the change that leaves the fewest misfits around that corner, among
    // those the material most of the corner's neighbours have (so an edge
    // between two materials that passes a third stays where it was), then
    // the material that holds. Each change lowers the total misfit, so
    // this ends.
    for (bool changed = true; changed;) {
        changed = false;
        for (int row = 0; row < tiles; row++)
            for (int col = 0; col < tiles; col++) {
                if (excess(col, row) == 0)
                    continue;
                size_t at[4];
                tile_corner_index(tiles, col, row, at);
                int best_k = -1, best_x = 0, best_delta = 0, best_around = 0;
                for (int k = 0; k < 4; k++) {
                    int ci = int(at[k] % size_t(side)), ri = int(at[k] / size_t(side));
                    int own = m[at[k]], before = excess_around(ci, ri);
                    int around[SURF_COUNT] = {};
                    for (int dr = -1; dr <= 1; dr++)
                        for (int dc = -1; dc <= 1; dc++) {
                            int r = ri + dr, c = ci + dc;
                            if ((dr || dc) && r >= 0 && c >= 0 && r < side && c < side)
                                around[m[size_t(r) * size_t(side) + size_t(c)]]++;
                        }
                    for (int j = 0; j < 4; j++) {
                        int x = m[at[j]];
                        if (x == own)
                            continue;
                        m[at[k]] = uint8_t(x);
                        int delta = excess_around(ci, ri) - before;
                        m[at[k]] = uint8_t(own);
                        bool better = delta < best_delta ||
                                      (delta == best_delta && best_k >= 0 &&
                                       (around[x] > best_around ||
                                        (around[x] == best_around && give_way_rank[x] > give_way_rank[best_x])));
                        if (delta < 0 && better) {
                            best_k = k;
                            best_x = x;
                            best_delta = delta;
                            best_around = around[x];
                        }
                    }
                }
                if (best_k >= 0) {
                    m[at[best_k]] = uint8_t(best_x);
                    changed = true;
                }
            }
    }
    // Should a tile be left where no single change helps, the material that
    // gives way first takes the next one present; every change raises a
    // corner's rank, so this ends too.
    for (bool changed = true; changed;) {
        changed = false;
        for (int row = 0; row < tiles; row++)
            for (int col = 0; col < tiles; col++) {
                if (excess(col, row) == 0)
                    continue;
                size_t at[4];
                tile_corner_index(tiles, col, row, at);
                std::set<int> present;
                for (size_t k : at)
                    present.insert(m[k]);
                std::vector<int> order(present.begin(), present.end());
                std::sort(order.begin(), order.end(),
                          [](int x, int y) { return give_way_rank[x] < give_way_rank[y]; });
                for (size_t k : at)
                    if (m[k] == order[0])
                        m[k] = uint8_t(order[1]);
                changed = true;
            }
    }
}

bool ground_paint(const std::vector<uint8_t>& corners, int tiles, uint32_t seed, std::vector<GroundTile>* types,
                  std::vector<uint8_t>* tilemap, std::string* error)
{
    // What the tiles need: the materials shown whole and the pairs that meet.
    std::vector<GroundTile> need(size_t(tiles) * size_t(tiles));
    std::set<int> whole;
    std::set<std::pair<int, int>> pairs;
    for (int row = 0; row < tiles; row++)
        for (int col = 0; col < tiles; col++) {
            size_t at[4];
            tile_corner_index(tiles, col, row, at);
            int a = corners[at[0]], b = a, mask = 0;
            for (int k = 0; k < 4; k++)
                if (corners[at[k]] != a) {
                    if (b != a && corners[at[k]] != b) {
                        *error = data_printf("three materials meet in tile (%d, %d)", col, row);
                        return false;
                    }
                    b = corners[at[k]];
                    mask |= GROUND_CORNER_BIT[k];
                }
            GroundTile t;
            if (b == a) {
                t.base = t.other = t.physics = uint8_t(a);
                whole.insert(a);
            } else {
                t = transition(a, b, mask);
                pairs.insert({t.base, t.other});
            }
            need[size_t(row) * size_t(tiles) + size_t(col)] = t;
        }

    types->clear();
    for (int m = 0; m < SURF_COUNT; m++) {
        GroundTile t;
        t.base = t.other = t.physics = uint8_t(m);
        types->push_back(t);
    }
    std::map<int, size_t> first_alt;
    for (int m : whole) {
        first_alt[m] = types->size();
        for (int v = 1; v <= GROUND_ALTS; v++) {
            GroundTile t = (*types)[size_t(m)];
            t.alt = uint8_t(v);
            types->push_back(t);
        }
    }
    // Every drawing of every transition, or the first drawings alone when
    // that many do not fit.
    int drawings = 1 + GROUND_EDGE_ALTS;
    if (types->size() + pairs.size() * 16 * size_t(drawings) > 256)
        drawings = 1;
    std::map<std::pair<int, int>, size_t> first_mask;
    for (const auto& p : pairs) {
        first_mask[p] = types->size();
        for (int d = 0; d < drawings; d++)
            for (int mask = 0; mask < 16; mask++) {
                GroundTile t = transition(p.first, p.second, mask);
                t.alt = uint8_t(d);
                types->push_back(t);
            }
    }
    if (types->size() > 256) {
        *error = data_printf("%zu tile types do not fit one tileinfo (256)", types->size());
        return false;
    }

    tilemap->assign(need.size(), 0);
    for (int row = 0; row < tiles; row++)
        for (int col = 0; col < tiles; col++) {
            const GroundTile& t = need[size_t(row) * size_t(tiles) + size_t(col)];
            size_t type = t.base;
            if (t.other != t.base) {
                uint32_t drawing = noise_hash(col, row, seed + 1) % uint32_t(drawings);
                type = first_mask[{t.base, t.other}] + 16 * drawing + t.mask;
            } else {
                // The plain tile or one of its variants, evenly.
                uint32_t pick = noise_hash(col, row, seed) % (GROUND_ALTS + 1);
                if (pick > 0)
                    type = first_alt[t.base] + pick - 1;
            }
            (*tilemap)[size_t(row) * size_t(tiles) + size_t(col)] = uint8_t(type);
        }
    return true;
}

std::string ground_tileinfo(const std::vector<GroundTile>& types)
{
    std::string out;
    for (const GroundTile& t : types)
        out += "texture @ground/" + ground_tile_stem(t) + ".png\n" + material_physics[t.physics] + "addtile\n";
    return out;
}
