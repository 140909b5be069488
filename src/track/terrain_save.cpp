// terrain_save: the editor's way back to disk. Heights always go out as a
// 16-bit PNG beside a header-only terrain.hf.
#include <algorithm>
#include <cmath>
#include <string>

#include "files/image.h"
#include "files/stream.h"
#include "track/terrain.h"

namespace {

// The user copy of a data folder ("@name"), or a plain folder in place.
std::string save_path(const HeightField* hf, const char* name)
{
    std::string folder = hf->folder;
    // A folder starting with '@', '/' or '.' is used as given; any other gets '@' put in front.
    if (!folder.empty() && folder[0] != '@' && folder[0] != '/' && folder[0] != '.')
        folder = "@" + folder;
    return folder + "/" + name;
}

// Each file is written beside its old copy and replaces it only when whole.
Stream* create(const HeightField* hf, const char* name)
{
    Stream* s = stream_open_replacing(save_path(hf, name).c_str(), nullptr);
    if (!s)
        track_message("Can't open '%s'", name);
    return s;
}

bool finish(Stream* s, const char* name)
{
    std::string error;
    // On a failed commit the old copy stays in place and the error text is reported with the file
    // name.
    if (stream_commit(s, &error))
        return true;
    track_message("Can't save '%s': %s", name, error.c_str());
    return false;
}

bool write_shading(const HeightField* hf, const char* name, bool doubled)
{
    Stream* s = create(hf, name);
    if (!s)
        return false;
    int p = hf->vertex_count;
    // Binary PPM: the header, then p x p RGB bytes from a copy of the shading. Doubling undoes the
    // half scale of terrain_vertex_lighting, capped at 255: 100 becomes 200, 200 becomes 255.
    stream_printf(s, "P6\n%d %d\n255\n", p, p);
    std::vector<uint8_t> bytes(hf->shading);
    if (doubled)
        for (uint8_t& b : bytes)
            b = uint8_t(std::min(255, b * 2));
    stream_write(s, bytes.data(), bytes.size());
    return finish(s, name);
}

}  // namespace

bool terrain_save(HeightField* hf)
{
    if (hf->heights.empty())
        return false;
    // The bounds are recomputed from the heights, since terrain_dig only widens min_height and
    // max_height.
    float lo = hf->heights[0], hi = hf->heights[0];
    for (float h : hf->heights) {
        lo = std::min(lo, h);
        hi = std::max(hi, h);
    }
    hf->min_height = lo;
    hf->max_height = hi;

    Stream* s = create(hf, "terrain.hf");
    if (!s)
        return false;
    // The header is committed first; any later failure returns at once and leaves the remaining
    // files as they were.
    stream_printf(s, "%d %f %f %f\n", hf->order, double(hf->spacing), double(lo), double(hi));
    if (!finish(s, "terrain.hf"))
        return false;

    int p = hf->vertex_count;
    std::vector<uint16_t> samples(hf->heights.size(), 0);
    // Heights are quantised over lo..hi with rounding: lo 0, hi 10 and h 2.5 give floor(16383.75 +
    // 0.5) = 16384. A flat field writes all zeros.
    if (hi > lo)
        for (size_t k = 0; k < samples.size(); k++)
            samples[k] = uint16_t(std::floor((hf->heights[k] - lo) / (hi - lo) * 65535.0 + 0.5));
    s = create(hf, "terrain.png");
    if (!s)
        return false;
    if (!image_write_png16_stream(s, samples.data(), p, p)) {
        // A failed encode discards the new file instead of committing part of one.
        stream_abandon(s);
        return false;
    }
    if (!finish(s, "terrain.png"))
        return false;

    if (!write_shading(hf, "shading.ppm", true) || !write_shading(hf, "shadingx2.ppm", false))
        return false;

    s = create(hf, "tilemap");
    if (!s)
        return false;
    // The tilemap goes out as raw bytes with no header.
    stream_write(s, hf->tilemap.data(), hf->tilemap.size());
    if (!finish(s, "tilemap"))
        return false;

    // The decals file is written only when decals exist, one "[x z] angle size aspect texture"
    // line for each.
    if (!hf->decals.empty()) {
        s = create(hf, "decals");
        if (!s)
            return false;
        for (const Decal& d : hf->decals)
            stream_printf(s, "[%f %f] %f %f %f %s\n", double(d.x), double(d.z), double(d.angle),
                          double(d.size), double(d.aspect), d.texture_name.c_str());
        if (!finish(s, "decals"))
            return false;
    }
    return true;
}
