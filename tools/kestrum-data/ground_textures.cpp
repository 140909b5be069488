// Seamless ground tile textures: one per material, its variants and the
// transitions between two materials that the tracks' tileinfo files name.
// Each tile is drawn with texture coordinates 0.0625-0.9375, so the picture
// repeats every 112 of its 128 texels and the 8-texel margins carry the
// wrap-around for blending with the neighbours.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dataset.h"
#include "ground_tiles.h"
#include "image_out.h"
#include "noise.h"

namespace {

constexpr int SIZE = 128;
constexpr int PERIOD = 112;
constexpr int MARGIN = 8;
// The many variant and transition tiles are noise that the slowest zlib
// levels shrink by little.
constexpr int TILE_PNG_LEVEL = 6;

struct Palette {
    const char* name;
    double base[3];
    double dark[3];
    double light[3];
    uint32_t seed;
};

// Position in the repeating picture for texel x.
int wrap(int x) { return ((x - MARGIN) % PERIOD + PERIOD) % PERIOD; }

// Periodic fractal noise at lattice cell `cell` texels (cell divides 112).
double tile_noise(int x, int y, int cell, int octaves, uint32_t seed)
{
    return noise_fractal(wrap(x), wrap(y), cell, octaves, seed, PERIOD / cell);
}

void mix(double out[3], const double a[3], const double b[3], double t)
{
    t = std::clamp(t, 0.0, 1.0);
    for (int c = 0; c < 3; c++)
        out[c] = a[c] + (b[c] - a[c]) * t;
}

Image make_texture(const Palette& p, double (*pattern)(int, int, uint32_t))
{
    Image im = image_make(SIZE, SIZE, 3);
    for (int y = 0; y < SIZE; y++)
        for (int x = 0; x < SIZE; x++) {
            double v = pattern(x, y, p.seed);  // -1 dark .. 1 light
            double col[3];
            if (v < 0)
                mix(col, p.base, p.dark, -v);
            else
                mix(col, p.base, p.light, v);
            uint8_t* px = image_at(im, x, y);
            for (int c = 0; c < 3; c++)
                px[c] = uint8_t(std::clamp(int(col[c] + 0.5), 0, 255));
        }
    return im;
}

double dirt_pattern(int x, int y, uint32_t seed)
{
    double v = 0.7 * tile_noise(x, y, 28, 4, seed);
    double pebble = tile_noise(x, y, 4, 1, seed + 5);
    if (pebble > 0.55)
        v += 1.2 * (pebble - 0.55) / 0.45;
    return v;
}

double packed_pattern(int x, int y, uint32_t seed)
{
    // Smooth, with faint tyre-polished streaks along the tile.
    double streak = 0.2 * tile_noise(x, 0, 4, 1, seed + 9);
    return 0.45 * tile_noise(x, y, 56, 3, seed) + streak + 0.2 * tile_noise(x, y, 2, 1, seed + 3);
}

double loose_pattern(int x, int y, uint32_t seed)
{
    double clumps = tile_noise(x, y, 8, 2, seed);
    return 0.9 * clumps + 0.3 * tile_noise(x, y, 28, 2, seed + 1);
}

double sand_pattern(int x, int y, uint32_t seed)
{
    // Wind ripples plus grain.
    double ripple = std::sin(2 * 3.14159265358979 * (wrap(x) / 16.0 + 0.15 * tile_noise(x, y, 28, 2, seed)));
    return 0.25 * ripple + 0.35 * tile_noise(x, y, 2, 1, seed + 2) + 0.3 * tile_noise(x, y, 56, 2, seed + 4);
}

double grass_pattern(int x, int y, uint32_t seed)
{
    double blades = tile_noise(x, y, 2, 2, seed);
    double tufts = tile_noise(x, y, 14, 3, seed + 8);
    return 0.55 * blades + 0.5 * tufts;
}

double mud_pattern(int x, int y, uint32_t seed)
{
    double wet = tile_noise(x, y, 28, 3, seed);
    // Wet patches shine.
    return wet > 0.35 ? 0.4 + (wet - 0.35) * 1.5 : 0.8 * wet;
}

double water_pattern(int x, int y, uint32_t seed)
{
    double ripple = std::sin(2 * 3.14159265358979 * (wrap(x) + wrap(y)) / 28.0 +
                             2.5 * tile_noise(x, y, 28, 2, seed));
    return 0.35 * ripple + 0.3 * tile_noise(x, y, 56, 2, seed + 6);
}

struct Material {
    Palette palette;
    double (*pattern)(int, int, uint32_t);
    double ragged;  // how ragged its edge against another material is
    double soft;    // how far its edge blends
};

// In GroundSurface order.
const Material materials[SURF_COUNT] = {
    {{"dirt", {124, 92, 64}, {86, 62, 42}, {160, 128, 96}, 11}, dirt_pattern, 0.06, 0.04},
    {{"packed", {136, 108, 80}, {108, 84, 62}, {160, 132, 102}, 12}, packed_pattern, 0.04, 0.05},
    {{"loose", {112, 80, 54}, {72, 50, 32}, {150, 116, 84}, 13}, loose_pattern, 0.08, 0.04},
    {{"sand", {196, 174, 128}, {160, 138, 96}, {222, 204, 160}, 14}, sand_pattern, 0.03, 0.08},
    {{"grass", {82, 112, 50}, {48, 74, 30}, {118, 146, 70}, 15}, grass_pattern, 0.11, 0.03},
    {{"mud", {74, 56, 40}, {50, 36, 26}, {112, 96, 80}, 16}, mud_pattern, 0.04, 0.05},
    {{"water", {70, 92, 100}, {44, 62, 72}, {130, 150, 160}, 17}, water_pattern, 0.01, 0.03},
};

// Position of texel x in tile units: 0 and 1 at the edges the ground
// shows, a little beyond in the margins.
double tile_unit(int x) { return (x + 0.5 - MARGIN) / PERIOD; }

// 0 within 1/25 of a tile (4.5 texels) of any shown edge, 1 from `reach`
// further in: whatever a picture changes there never meets a neighbour,
// even through the first mipmap levels.
double interior(int x, int y, double reach = 0.12)
{
    double u = tile_unit(x), v = tile_unit(y);
    double edge = std::min(std::min(u, 1 - u), std::min(v, 1 - v));
    return smoothstep01((edge - 0.04) / reach);
}

// A variant of a plain tile: the same material with other detail inside,
// the same texels towards the edges and the same mean colour, so that
// variants side by side do not show as lighter and darker squares.
Image variant_texture(int material, int alt, const Image& plain)
{
    const Material& m = materials[material];
    Palette other = m.palette;
    other.seed += 1000u * uint32_t(alt);
    Image detail = make_texture(other, m.pattern);
    double shift[3] = {0, 0, 0}, weight = 0;
    for (int y = 0; y < SIZE; y++)
        for (int x = 0; x < SIZE; x++) {
            double w = interior(x, y);
            weight += w;
            for (int c = 0; c < 3; c++)
                shift[c] += w * (image_at(detail, x, y)[c] - image_at(const_cast<Image&>(plain), x, y)[c]);
        }
    for (double& v : shift)
        v /= weight;
    Image im = plain;
    for (int y = 0; y < SIZE; y++)
        for (int x = 0; x < SIZE; x++) {
            double w = interior(x, y);
            uint8_t* px = image_at(im, x, y);
            const uint8_t* d = image_at(detail, x, y);
            for (int c = 0; c < 3; c++)
                px[c] = uint8_t(std::clamp(int(std::lround(px[c] + w * (d[c] - px[c] - shift[c]))), 0, 255));
        }
    return im;
}

// Position across a tile for the corner values: level within a texel and a
// half of each edge (margins included), so that the texels either side of
// an edge get the edge's own values in both neighbours.
double edge_flat(double u)
{
    const double flat = 1.5 / PERIOD;
    return std::clamp((u - flat) / (1 - 2 * flat), 0.0, 1.0);
}

// The edge between two materials across a tile whose corners (mask bits,
// GROUND_CORNER_BIT) are the second. The corner values are interpolated
// over the tile; noise moves the edge about; both sides of it are A or B. The
// noise near the tile's edges repeats with the tile, so two neighbours
// draw the same texels where they meet; inside, each mask and each drawing
// (t.alt) has its own.
Image transition_texture(const GroundTile& t, const Image& a, const Image& b)
{
    const Material& ma = materials[t.base];
    const Material& mb = materials[t.other];
    double corner[4];
    for (int k = 0; k < 4; k++)
        corner[k] = (t.mask & GROUND_CORNER_BIT[k]) ? 1 : 0;
    double ragged = std::max(ma.ragged, mb.ragged);
    double soft = std::max(ma.soft, mb.soft);
    bool wet = t.base == SURF_WATER || t.other == SURF_WATER;
    double rim = wet ? 0.28 : 0.10, rim_width = wet ? 0.12 : 0.05;
    uint32_t own = 400u + 37u * t.mask + 101u * t.base + 211u * t.other + 7919u * t.alt;
    // The smooth noise every transition shares near its edges, and grain.
    static std::vector<double> shared_noise, grain;
    if (shared_noise.empty())
        for (int y = 0; y < SIZE; y++)
            for (int x = 0; x < SIZE; x++) {
                shared_noise.push_back(tile_noise(x, y, 56, 1, 300));
                grain.push_back(tile_noise(x, y, 4, 1, 301));
            }
    Image im = image_make(SIZE, SIZE, 3);
    for (int y = 0; y < SIZE; y++)
        for (int x = 0; x < SIZE; x++) {
            double u = edge_flat(tile_unit(x)), v = edge_flat(tile_unit(y));
            double field = corner[0] * (1 - u) * (1 - v) + corner[1] * u * (1 - v) + corner[2] * (1 - u) * v +
                           corner[3] * u * v;
            size_t at = size_t(y) * SIZE + size_t(x);
            // The mask's own noise takes over slowly, so that the edge
            // bends gently from where it crosses into a neighbour.
            double shared = shared_noise[at], w = interior(x, y, 0.4);
            double n = w > 0 ? shared + (tile_noise(x, y, 56, 3, own) - shared) * w : shared;
            // At most 0.44 either way: a corner always shows its own material.
            // Where the edge crosses into a neighbour it is smooth, the same
            // in every tile; inside it frays.
            field += 0.32 * n + ragged * (0.3 + 0.7 * w) * grain[at];
            double alpha = smoothstep01((field - 0.5) / soft + 0.5);
            double d = (field - 0.5) / rim_width;
            double shade = 1 - rim * std::exp(-d * d);
            const uint8_t* pa = image_at(const_cast<Image&>(a), x, y);
            const uint8_t* pb = image_at(const_cast<Image&>(b), x, y);
            uint8_t* px = image_at(im, x, y);
            for (int c = 0; c < 3; c++)
                px[c] = uint8_t(std::clamp(int(std::lround((pa[c] + (pb[c] - pa[c]) * alpha) * shade)), 0, 255));
        }
    return im;
}

// Every ground tile a track's tileinfo names, made once.
std::vector<std::string> named_tiles(const DataSet& ds)
{
    const std::string prefix = "texture @ground/", suffix = ".png";
    std::set<std::string> stems;
    for (const auto& [name, bytes] : ds.files) {
        if (name.size() < 9 || name.compare(name.size() - 9, 9, "/tileinfo") != 0)
            continue;
        size_t at = 0;
        while (at < bytes.size()) {
            size_t end = bytes.find('\n', at);
            std::string line = bytes.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? bytes.size() : end + 1;
            if (line.compare(0, prefix.size(), prefix) == 0 && line.size() > prefix.size() + suffix.size() &&
                line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
                stems.insert(line.substr(prefix.size(), line.size() - prefix.size() - suffix.size()));
        }
    }
    return std::vector<std::string>(stems.begin(), stems.end());
}

// The drawn part of a tile at (col, row) of a sheet.
void sheet_put(Image& sheet, const Image& tile, int col, int row)
{
    for (int y = 0; y < PERIOD; y++)
        for (int x = 0; x < PERIOD; x++) {
            const uint8_t* src = image_at(const_cast<Image&>(tile), MARGIN + x, MARGIN + y);
            std::copy(src, src + 3, image_at(sheet, col * PERIOD + x, row * PERIOD + y));
        }
}

bool build_ground_textures(DataSet& ds)
{
    Image plain[SURF_COUNT];
    for (int m = 0; m < SURF_COUNT; m++) {
        plain[m] = make_texture(materials[m].palette, materials[m].pattern);
        dataset_add(ds, data_printf("ground/%s.png", materials[m].palette.name), image_encode_png(plain[m]));
    }
    // A material's picture for drawing n: the plain one, or its variant n.
    std::map<std::pair<int, int>, Image> drawn;
    auto picture = [&](int material, int n) -> const Image& {
        if (n == 0)
            return plain[material];
        auto it = drawn.find({material, n});
        if (it == drawn.end())
            it = drawn.emplace(std::make_pair(material, n), variant_texture(material, n, plain[material])).first;
        return it->second;
    };
    std::map<std::string, Image> made;
    for (const std::string& stem : named_tiles(ds)) {
        GroundTile t;
        if (!ground_tile_from_stem(stem, &t)) {
            std::fprintf(stderr, "kestrum-data: no picture for ground tile '%s'\n", stem.c_str());
            return false;
        }
        if (t.alt == 0 && t.other == t.base)
            continue;
        // A further drawing of a transition shows the materials' variants,
        // whose texels towards the edges are the plain ones'.
        Image im = t.other == t.base ? picture(t.base, t.alt)
                                     : transition_texture(t, picture(t.base, t.alt), picture(t.other, t.alt));
        dataset_add(ds, "ground/" + stem + ".png", image_encode_png(im, TILE_PNG_LEVEL));
        made[stem] = std::move(im);
    }

    // Preview: each material with its variants in a row, and for each pair
    // a patch of the second material in the first, painted by its corners.
    const char* preview = std::getenv("KESTRUM_DATA_PREVIEW");
    if (preview && *preview) {
        std::vector<std::pair<int, int>> pairs;
        for (const auto& [stem, im] : made) {
            GroundTile t;
            ground_tile_from_stem(stem, &t);
            if (t.other != t.base && t.mask == 0 && t.alt == 0)
                pairs.push_back({t.base, t.other});
        }
        constexpr int PATCH = 8;
        int cols = std::max(1 + GROUND_ALTS, PATCH), rows = SURF_COUNT + int(pairs.size()) * PATCH;
        Image sheet = image_make(cols * PERIOD, rows * PERIOD, 3);
        for (int m = 0; m < SURF_COUNT; m++) {
            sheet_put(sheet, plain[m], 0, m);
            for (int v = 1; v <= GROUND_ALTS; v++) {
                auto it = made.find(data_printf("%s-alt%d", materials[m].palette.name, v));
                if (it != made.end())
                    sheet_put(sheet, it->second, v, m);
            }
        }
        // A blob of corners about five tiles across with a bay in one side.
        auto inside = [](int i, int j) {
            return std::hypot(i - 4, (j - 4) * 1.2) < 3.1 && std::hypot(i - 6.5, j - 2) > 1.6;
        };
        for (size_t p = 0; p < pairs.size(); p++)
            for (int r = 0; r < PATCH; r++)
                for (int c = 0; c < PATCH; c++) {
                    GroundTile t;
                    t.base = uint8_t(pairs[p].first);
                    t.other = uint8_t(pairs[p].second);
                    t.mask = uint8_t((inside(c, r) ? 8 : 0) | (inside(c + 1, r) ? 4 : 0) |
                                     (inside(c, r + 1) ? 2 : 0) | (inside(c + 1, r + 1) ? 1 : 0));
                    t.alt = uint8_t(noise_hash(c, r, uint32_t(p)) % (1 + GROUND_EDGE_ALTS));
                    auto it = made.find(ground_tile_stem(t));
                    if (it == made.end()) {
                        t.alt = 0;
                        it = made.find(ground_tile_stem(t));
                    }
                    if (it != made.end())
                        sheet_put(sheet, it->second, c, SURF_COUNT + int(p) * PATCH + r);
                }
        std::ofstream(std::string(preview) + "/ground-tiles.png", std::ios::binary) << image_encode_png(sheet);
    }

    // The default roost particle: a soft round blob, white so the roost
    // colour tints it.
    Image roost = image_make(32, 32, 4);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            double r = std::hypot(x - 15.5, y - 15.5) / 15.5;
            double lumpy = 0.15 * noise_value(x, y, 4, 99);
            double a = std::clamp((1 - r + lumpy) * 2.2, 0.0, 1.0);
            uint8_t* px = image_at(roost, x, y);
            px[0] = px[1] = px[2] = 255;
            px[3] = uint8_t(a * 255 + 0.5);
        }
    dataset_add(ds, "roost.png", image_encode_png(roost));
    return true;
}

}  // namespace

// After the tracks, whose tileinfo files name the tiles.
KESTRUM_DATA_BUILDER("ground-textures", 305, build_ground_textures);
