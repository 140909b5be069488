// terrain_load, terrain_free and the decal buckets.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/image.h"
#include "files/ripemd160.h"
#include "files/stream.h"
#include "platform/log.h"
#include "track/terrain.h"

// terrain_load reads only debug_level here: at 2 or more it logs the digest of the height samples
// as 40 hex characters.
TerrainSettings terrain_settings;

namespace {

// terrain_load strips trailing slashes from the folder first, so "tracks/x/" and "tracks/x" both
// give "tracks/x/terrain.hf".
std::string path_in(const HeightField* hf, const char* name) { return hf->folder + "/" + name; }

// A file name as the player knows it: without the "@" of the data folders.
std::string shown(const std::string& path) { return !path.empty() && path[0] == '@' ? path.substr(1) : path; }

// The message names the full path, "@" included; the caller treats null as a failed load.
Stream* open_required(const HeightField* hf, const char* name)
{
    std::string path = path_in(hf, name);
    Stream* s = stream_open(path.c_str(), "rb");
    if (!s)
        track_message("Can't open '%.950s'", path.c_str());
    return s;
}

// Gives no message: a missing file here is normal and the caller picks a fallback.
Stream* open_optional(const HeightField* hf, const char* name)
{
    return stream_open(path_in(hf, name).c_str(), "rb");
}

// Empties the record so a failed load leaves nothing half-read; returning false lets callers write
// "return fail(hf)".
bool fail(HeightField* hf)
{
    terrain_free(hf);
    return false;
}

// Header and allocation; false after reporting.
bool read_header(HeightField* hf, Stream* s)
{
    int n = 0;
    float spacing = 0, low = 0, high = 0;
    // The trailing space skips the whitespace after the fourth number, so the next getc sees the
    // ':' of a raw block or the next non-space character.
    if (stream_scanf(s, "%d %f %f %f ", &n, &spacing, &low, &high) != 4) {
        track_message("Bad height field parameters");
        track_message("Error reading heights");
        return false;
    }
    if (n < TERRAIN_MIN_ORDER || n > TERRAIN_MAX_ORDER) {
        track_message("Height field grid order %d is outside %d to %d", n, TERRAIN_MIN_ORDER,
                      TERRAIN_MAX_ORDER);
        track_message("Error reading heights");
        return false;
    }
    if (!(spacing > 0) || !std::isfinite(spacing) || !std::isfinite(low) || !std::isfinite(high)) {
        track_message("Bad height field parameters");
        track_message("Error reading heights");
        return false;
    }
    hf->order = n;
    // Order 8 gives 512 cells, 513 vertices a side and extent 512*spacing; the tilemap has 2^n
    // tiles a side, so one tile spans two cells.
    hf->vertex_count = (1 << (n + 1)) + 1;
    hf->spacing = spacing;
    hf->extent = spacing * float(1 << (n + 1));
    hf->tile_size = 2 * spacing;
    hf->min_height = low;
    hf->max_height = high;
    int cells = 1 << (n + 1);
    // Rounds up: 512 cells give 8 look squares a side, and order 1 (4 cells) still gives 1.
    hf->look_side = (cells + TERRAIN_LOOK_SQUARE_CELLS - 1) / TERRAIN_LOOK_SQUARE_CELLS;
    hf->look_stamps.assign(size_t(hf->look_side) * size_t(hf->look_side), 0);
    hf->heights.assign(size_t(hf->vertex_count) * size_t(hf->vertex_count), low);
    return true;
}

// Heights from the raw block after ':' or from terrain.png.
bool read_heights(HeightField* hf, Stream* s, float low, float high, Ripemd160* digest)
{
    int p = hf->vertex_count;
    size_t count = size_t(p) * size_t(p);
    // Maps the samples 0..65535 onto low..high; with low 0 and high 100, sample 65535 gives 100.
    double scale = double(high - low) * (1.0 / 65535.0);
    std::vector<uint16_t> samples(count, 0);
    // This consumes one character; when it is not ':' the heights come from terrain.png instead.
    if (stream_getc(s) == ':') {
        std::vector<uint8_t> raw(count * 2);
        size_t got = stream_read(s, raw.data(), raw.size());
        // A short block would leave part of the ground undefined: refuse it.
        if (got != raw.size()) {
            track_message("Height field data ends early (%zu of %zu samples)", got / 2, count);
            track_message("Error reading heights");
            return false;
        }
        for (size_t k = 0; k < count; k++)
            samples[k] = uint16_t(raw[2 * k] | raw[2 * k + 1] << 8);
    } else {
        Stream* png = open_optional(hf, "terrain.png");
        int w = 0, h = 0;
        std::vector<uint16_t> image;
        bool ok = image_read_png16_stream(png, &image, &w, &h);
        stream_close(png);
        // A terrain.png that is missing gives no message; only one that opened but did not read is
        // reported.
        if (png && !ok)
            track_message("Can't read '%.950s'; the ground is flat", shown(path_in(hf, "terrain.png")).c_str());
        if (ok) {
            for (int j = 0; j < p; j++)
                for (int i = 0; i < p; i++)
                    samples[size_t(j) * size_t(p) + size_t(i)] =
                        image[size_t(std::min(j, h - 1)) * size_t(w) + size_t(std::min(i, w - 1))];
        }
        // An unreadable picture leaves every sample 0: flat at the low height.
    }
    // The range starts inverted so samples set it; min and max then hold the sampled range, not
    // the header's. All samples 0 give min = max = low.
    float lo = high, hi = low;
    for (size_t k = 0; k < count; k++) {
        uint8_t pair[2] = {uint8_t(samples[k]), uint8_t(samples[k] >> 8)};
        // The digest covers the raw samples, not the floats, whether they came from the block or
        // the picture.
        ripemd160_update(digest, pair, 2);
        float v = float(low + samples[k] * scale);
        hf->heights[k] = v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    hf->min_height = std::min(lo, hi);
    hf->max_height = std::max(lo, hi);
    return true;
}

bool read_shading(HeightField* hf)
{
    // shadingx2.ppm is already at x2 scale; the older shading.ppm is halved to match, so 255
    // becomes 127.
    bool x2 = true;
    Stream* s = open_optional(hf, "shadingx2.ppm");
    if (!s) {
        x2 = false;
        s = open_required(hf, "shading.ppm");
        if (!s)
            return false;
    }
    ImageBuffer im;
    bool ok = image_read_colour(s, &im);
    stream_close(s);
    if (!ok) {
        track_message("Error reading shading");
        return false;
    }
    int p = hf->vertex_count;
    // Shading must have one pixel per vertex, e.g. 513 x 513 for order 8.
    if (im.width != p || im.height != p) {
        track_message("Bad shading dimensions (%dx%d)", im.width, im.height);
        return false;
    }
    hf->shading = std::move(im.pixels);
    if (!x2)
        for (uint8_t& b : hf->shading)
            b = uint8_t(b >> 1);
    return true;
}

bool read_surfaces(HeightField* hf)
{
    // The tileinfo reader adds a default type when the file has none; the texturelist path checks
    // that itself below.
    if (Stream* s = open_optional(hf, "tileinfo")) {
        surface_read_tileinfo(hf, s);
        stream_close(s);
        return true;
    }
    Stream* s = open_required(hf, "texturelist");
    if (!s)
        return false;
    surface_read_texturelist(hf, s);
    stream_close(s);
    // The tilemap clamp needs at least one type: with none, uint8_t(-1) is 255 and would clamp
    // nothing.
    if (hf->surface_count == 0)
        hf->surfaces[hf->surface_count++] = surface_default();
    return true;
}

bool read_tilemap(HeightField* hf)
{
    Stream* s = open_required(hf, "tilemap");
    if (!s)
        return false;
    // One byte per tile, 2^n a side: order 8 needs 65536 bytes.
    size_t tiles = size_t(1) << (2 * hf->order);
    hf->tilemap.assign(tiles, 0);
    size_t got = stream_read(s, hf->tilemap.data(), tiles);
    stream_close(s);
    // A short tilemap would leave tiles without a surface: refuse it.
    if (got != tiles) {
        track_message("'%.950s' is too short (%zu of %zu bytes)", shown(path_in(hf, "tilemap")).c_str(), got, tiles);
        return false;
    }
    // Bytes past the table take the last type: with 3 types, byte 7 becomes 2.
    uint8_t last = uint8_t(hf->surface_count - 1);
    for (uint8_t& b : hf->tilemap)
        if (b > last)
            b = last;
    return true;
}

bool read_shadows(HeightField* hf)
{
    int p = hf->vertex_count;
    Stream* s = open_optional(hf, "shadows.pgm");
    if (!s) {
        // Without the file no vertex is shadowed.
        hf->shadows.assign(size_t(p) * size_t(p), 0);
        return true;
    }
    ImageBuffer im;
    bool ok = image_read_grey(s, &im);
    stream_close(s);
    if (!ok) {
        track_message("Error reading shadows");
        return false;
    }
    if (im.width != p || im.height != p) {
        // This mismatch goes to the log only, not to the track messages.
        log_printf("Bad shadow dimensions (%dx%d)\n", im.width, im.height);
        return false;
    }
    hf->shadows = std::move(im.pixels);
    // The file stores light, 255 for unshadowed, while shadows holds 0 for none; file 255 becomes
    // 0.
    for (uint8_t& b : hf->shadows)
        b = uint8_t(255 - b);
    return true;
}

void read_decals(HeightField* hf)
{
    Stream* s = open_optional(hf, "decals");
    if (!s)
        return;
    // Emptied before indices are added so every bucket refers to this decals list.
    for (auto& row : hf->decal_buckets)
        for (auto& bucket : row)
            bucket.clear();
    hf->decals.reserve(16);
    for (;;) {
        float x, z, angle, size, aspect;
        char name[1024];
        // Each entry is "[ x z ] angle size aspect name" with a name of no spaces up to 1023
        // characters; the first entry that does not match ends the list and keeps those before it.
        if (stream_scanf(s, "[ %f %f ] %f %f %f %1023s ", &x, &z, &angle, &size, &aspect, name) != 6)
            break;
        Decal d;
        d.texture_name = name;
        d.x = x;
        d.z = z;
        d.angle = angle;
        d.size = size;
        d.aspect = aspect;
        // Sine and cosine are kept with the decal so extents and drawing need not recompute them.
        d.sin_angle = std::sin(angle);
        d.cos_angle = std::cos(angle);
        hf->decals.push_back(d);
        // Inserted right after the push, so the index is the decal's own position.
        terrain_decal_insert(hf, int(hf->decals.size()) - 1);
    }
    stream_close(s);
}

}  // namespace

bool terrain_load(HeightField* hf, const char* folder)
{
    // 1. Empty record.
    terrain_free(hf);
    // Null becomes the empty folder; trailing slashes are dropped so path_in puts exactly one "/"
    // between folder and name.
    hf->folder = folder ? folder : "";
    while (!hf->folder.empty() && hf->folder.back() == '/')
        hf->folder.pop_back();

    // 2-3. Header and heights.
    Stream* s = open_required(hf, "terrain.hf");
    if (!s)
        return fail(hf);
    if (!read_header(hf, s)) {
        stream_close(s);
        return fail(hf);
    }
    Ripemd160 digest;
    ripemd160_init(&digest);
    // The header's bounds scale the samples; read_heights then replaces min_height and max_height
    // with the measured range.
    float low = hf->min_height, high = hf->max_height;
    bool heights_ok = read_heights(hf, s, low, high, &digest);
    stream_close(s);
    if (!heights_ok)
        return fail(hf);
    uint8_t sum[20];
    ripemd160_final(&digest, sum);
    if (terrain_settings.debug_level >= 2) {
        char hex[41];
        for (int k = 0; k < 20; k++)
            std::snprintf(hex + 2 * k, 3, "%02x", sum[k]);
        log_printf("%s\n", hex);
    }

    // 4-5. Shading, then the surface types. (The renderer makes the
    // ground's level of detail and textures after load.)
    if (!read_shading(hf))
        return fail(hf);
    // Surfaces are read before the tilemap because its clamp uses surface_count.
    if (!read_surfaces(hf))
        return fail(hf);

    // 6. Tilemap.
    if (!read_tilemap(hf))
        return fail(hf);

    // 7. Shadows.
    if (!read_shadows(hf))
        return fail(hf);

    // 8. Decals.
    read_decals(hf);
    // 1 marks a loaded field; an empty record keeps 0.
    hf->edit_generation = 1;
    return true;
}

// Assigning a fresh record resets every member, folder and surface table included.
void terrain_free(HeightField* hf) { *hf = HeightField(); }

// Bounding box of the rotated rectangle: size 2, aspect 3 gives hx 3, hz 1 at angle 0 and hx 1, hz
// 3 at a right angle.
void terrain_decal_extents(const Decal& d, float* hx, float* hz)
{
    *hx = std::fabs(d.size * d.aspect * d.cos_angle / 2) + std::fabs(d.size * d.sin_angle / 2);
    *hz = std::fabs(d.size * d.aspect * d.sin_angle / 2) + std::fabs(d.size * d.cos_angle / 2);
}

void terrain_decal_insert(HeightField* hf, int index)
{
    const Decal& d = hf->decals[size_t(index)];
    float hx, hz;
    terrain_decal_extents(d, &hx, &hz);
    auto bucket_of = [&](float v) {
        // Position over extent times 8, floored and clamped to 0..7: with extent 512, x = 100
        // falls in bucket 1; points off the ground fall into the edge buckets.
        double f = std::floor(double(v) / hf->extent * TERRAIN_DECAL_BUCKETS);
        return int(clampd(f, 0, TERRAIN_DECAL_BUCKETS - 1));
    };
    int x0 = bucket_of(d.x - hx), x1 = bucket_of(d.x + hx);
    int z0 = bucket_of(d.z - hz), z1 = bucket_of(d.z + hz);
    for (int bz = z0; bz <= z1; bz++)
        for (int bx = x0; bx <= x1; bx++) {
            std::vector<int>& b = hf->decal_buckets[bz][bx];
            size_t at = 0;
            // Buckets stay sorted ascending; the scan stops at the first entry above index, and an
            // equal entry before it means the decal is already there.
            while (at < b.size() && b[at] <= index)
                at++;
            if (at > 0 && b[at - 1] == index)
                continue;
            b.insert(b.begin() + long(at), index);
        }
    // The ground under the decal looks different now.
    auto vertex_of = [&](float v) {
        // Vertex at or below the coordinate, clamped to 0..P-1; the +1 on the far corner covers
        // the vertex past it, and terrain_look_changed clamps that too.
        double c = std::floor(double(v) / hf->spacing);
        return int(clampd(c, 0, double(hf->vertex_count - 1)));
    };
    terrain_look_changed(hf, vertex_of(d.x - hx), vertex_of(d.z - hz), vertex_of(d.x + hx) + 1,
                         vertex_of(d.z + hz) + 1);
}
