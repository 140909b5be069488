// The scenery files of a track on a small ground: "billboards", "statues"
// (with the collision shape they name), "flaggers", "lighting" and the
// title line of "desc". The input holds them in this order, separated by
// FUZZ_PART_SEPARATOR, then the text of "@fz/thing.shp". Everything placed
// must stand at a finite point, and the statue buckets must hold only
// statues that exist.
#include "files/stream.h"
#include "fuzz_support.h"
#include "physics/shape.h"
#include "track/track.h"

#include <cmath>
#include <cstdint>

namespace {

enum { BILLBOARDS, STATUES, FLAGGERS, LIGHTING, DESC, SHAPE, PART_COUNT };

// A 16 x 16 cell ground with a slope and a bump, 4 ft apart.
void make_ground(HeightField* hf)
{
    hf->order = 3;
    hf->vertex_count = 17;
    hf->spacing = 4;
    hf->extent = 64;
    hf->heights.resize(17 * 17);
    for (int j = 0; j < 17; j++)
        for (int i = 0; i < 17; i++)
            hf->heights[size_t(j * 17 + i)] = float(0.5 * i + 3 * std::exp(-((i - 8) * (i - 8) + (j - 8) * (j - 8)) / 9.0));
}

void read_part(Track* t, const FuzzPart& part, void (*reader)(Track*, Stream*))
{
    Stream* s = stream_open_memory(part.data, part.size, false);
    reader(t, s);
    stream_close(s);
}

void check(const Track& t)
{
    for (const Billboard& b : t.billboards)
        if (!std::isfinite(b.x) || !std::isfinite(b.y) || !std::isfinite(b.z))
            __builtin_trap();
    for (const Statue& s : t.statues) {
        if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z))
            __builtin_trap();
        for (const auto& row : s.rotation)
            for (float v : row)
                if (!std::isfinite(v))
                    __builtin_trap();
    }
    for (const auto& row : t.statue_buckets)
        for (const auto& list : row)
            for (int i : list)
                if (i < 0 || size_t(i) >= t.statues.size() || !t.statues[size_t(i)].shape)
                    __builtin_trap();
    for (const Flagger& f : t.flaggers)
        if (f.billboard < 0 || size_t(f.billboard) >= t.billboards.size())
            __builtin_trap();
    double sun = std::sqrt(double(t.lighting.sun[0]) * t.lighting.sun[0] + double(t.lighting.sun[1]) * t.lighting.sun[1] +
                           double(t.lighting.sun[2]) * t.lighting.sun[2]);
    if (!(std::fabs(sun - 1) < 1e-3) || !std::isfinite(t.lighting.fog_density))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<FuzzPart> parts = fuzz_split(data, size, PART_COUNT);
    fuzz_put_file("fz/thing.shp", &parts[SHAPE]);
    fuzz_put_file("fz/terrain.hf", &parts[SHAPE]);  // any content: it marks the folder as a track
    fuzz_put_file("fz/desc", &parts[DESC]);
    shape_cache_clear();

    Track t;
    t.name = "fz";
    make_ground(&t.hf);
    t.course.gates.resize(5);
    read_part(&t, parts[FLAGGERS], scenery_read_flaggers);
    t.first_track_billboard = int(t.billboards.size());
    read_part(&t, parts[BILLBOARDS], scenery_read_billboards);
    read_part(&t, parts[STATUES], scenery_read_statues);
    Stream* light = stream_open_memory(parts[LIGHTING].data, parts[LIGHTING].size, false);
    lighting_read(&t, light);
    stream_close(light);
    statues_bucket_rebuild(&t);
    check(t);
    for (Statue& s : t.statues)
        shape_free(s.shape);

    data_paths_reset();
    TrackCatalogue catalogue;
    if (!track_catalogue_build(&catalogue) || catalogue.names.size() != 1 || catalogue.titles.size() != 1)
        __builtin_trap();
    return 0;
}
