// The surface files of a track, "tileinfo" and the older "texturelist":
// every number the wheel contact and the roost read afterwards is finite,
// and the grip and rolling curves give finite values at any speed.
#include "files/stream.h"
#include "track/surface.h"
#include "track/terrain.h"

#include <cmath>
#include <cstdint>

namespace {

void check_type(const SurfaceType& t)
{
    for (const FrictionPoint& p : t.friction)
        if (!std::isfinite(p.coefficient) || !std::isfinite(p.speed) || p.coefficient < 0)
            __builtin_trap();
    for (const RollingPoint& p : t.rolling)
        if (!std::isfinite(p.a) || !std::isfinite(p.b) || !std::isfinite(p.speed))
            __builtin_trap();
    for (const RoostType& r : t.roost) {
        const float values[] = {r.count, r.dig, r.slip_threshold, r.slow_angle, r.fast_angle, r.slow_speed,
                                r.fast_speed, r.size, r.grow, r.drag, r.vscale, r.randomize};
        for (float v : values)
            if (!std::isfinite(v))
                __builtin_trap();
    }
    for (float speed : {0.0f, 0.5f, 3.0f, 40.0f, 1e6f}) {
        float a = 0, b = 0;
        surface_rolling(&t, speed, &a, &b);
        if (!std::isfinite(surface_friction(&t, speed * speed)) || !std::isfinite(a) || !std::isfinite(b))
            __builtin_trap();
    }
}

void check(const HeightField& hf)
{
    if (hf.surface_count < 1 || hf.surface_count > SURFACE_MAX_TYPES)
        __builtin_trap();
    for (int i = 0; i < hf.surface_count; i++)
        check_type(hf.surfaces[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HeightField tileinfo;
    Stream* s = stream_open_memory(data, size, false);
    surface_read_tileinfo(&tileinfo, s);
    stream_close(s);
    check(tileinfo);

    HeightField texturelist;
    s = stream_open_memory(data, size, false);
    surface_read_texturelist(&texturelist, s);
    stream_close(s);
    if (texturelist.surface_count > 0)
        check(texturelist);
    return 0;
}
