// The ground files of a track folder, loaded as the game loads them. The
// input holds the files in this order, separated by FUZZ_PART_SEPARATOR;
// an empty part means the file is not there. A terrain that loads must
// answer height, normal and surface queries anywhere with finite values,
// and take digging.
#include "core/vec.h"
#include "fuzz_support.h"
#include "track/surface.h"
#include "track/terrain.h"

#include <cmath>
#include <cstdint>

namespace {

const char* const FILES[] = {"terrain.hf", "terrain.png", "shadingx2.ppm", "shading.ppm", "tileinfo",
                             "texturelist", "tilemap", "shadows.pgm", "decals"};
constexpr size_t FILE_COUNT = sizeof FILES / sizeof FILES[0];

void query(HeightField* hf)
{
    if (!std::isfinite(hf->extent) || hf->extent <= 0)
        __builtin_trap();
    size_t p = size_t(hf->vertex_count);
    if (hf->heights.size() != p * p || hf->shading.size() != p * p * 3 || hf->shadows.size() != p * p ||
        hf->tilemap.size() != size_t(1) << (2 * hf->order))
        __builtin_trap();
    for (float h : hf->heights)
        if (!std::isfinite(h))
            __builtin_trap();
    for (uint8_t t : hf->tilemap)
        if (t >= hf->surface_count)
            __builtin_trap();
    const double at[] = {-1e9, -3, 0, 0.37, 0.5, 0.999, 1, 1.5, 1e9};
    for (double u : at)
        for (double v : at) {
            double x = u * hf->extent, z = v * hf->extent;
            Vec3 n;
            terrain_normal(hf, x, z, &n);
            int type = surface_at(hf, x, z);
            if (!std::isfinite(terrain_height(hf, x, z)) || !(n.y >= 0) || type < 0 || type >= hf->surface_count)
                __builtin_trap();
        }
    for (double u : {0.0, 0.3, 0.99, 1.0})
        terrain_dig(hf, u * hf->extent, (1 - u) * hf->extent, -0.25);
    if (!std::isfinite(terrain_height(hf, 0.3 * hf->extent, 0.7 * hf->extent)))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<FuzzPart> parts = fuzz_split(data, size, FILE_COUNT);
    for (size_t k = 0; k < FILE_COUNT; k++)
        fuzz_put_file(std::string("fz/") + FILES[k], parts[k].size ? &parts[k] : nullptr);
    HeightField hf;
    if (terrain_load(&hf, "@fz"))
        query(&hf);
    terrain_free(&hf);
    return 0;
}
