// Demo files: the header, then every record played onto bikes as playback
// does, with seeks, interpolation and the history ring on the way. Every
// body a record poses must end up at a finite place and orientation.
#include "fuzz_support.h"
#include "physics/bike.h"
#include "race/demo_file.h"
#include "race/state_record.h"
#include "track/terrain.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Only the first three riders get a bike, but every rider's record is still read each tick so the
// interleaved record stream stays in step.
constexpr int SHOWN_RIDERS = 3;   // riders put on bikes; the rest are only read
constexpr long MAX_TICKS = 2000;  // keeps one run short

// Built once on first call: a flat ground of 17 x 17 zero heights, 32 apart, so its 16 cells span
// 512 (16 x 32); it only feeds state_bounds.
const HeightField& ground()
{
    static HeightField hf = [] {
        HeightField h;
        h.order = 3;
        h.vertex_count = 17;
        h.spacing = 32;
        h.extent = 512;
        h.min_height = -10;
        h.max_height = 40;
        h.heights.assign(17 * 17, 0.0f);
        return h;
    }();
    return hf;
}

// Traps if any body of the bike has a non-finite position or quaternion component.
void check_posed(const Bike* b)
{
    for (int i = 0; i < BIKE_BODY_COUNT; i++) {
        const dReal* p = dBodyGetPosition(b->body[i]);
        const dReal* q = dBodyGetQuaternion(b->body[i]);
        for (int k = 0; k < 3; k++)
            if (!std::isfinite(p[k]))
                __builtin_trap();
        for (int k = 0; k < 4; k++)
            if (!std::isfinite(q[k]))
                __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, so the physics world is set up once per process and shared by all inputs.
    static bool world = physics_world_init();
    if (!world)
        __builtin_trap();
    FuzzPart whole{data, size};
    fuzz_put_file("fuzz.rqdemo", &whole);

    DemoPlayback p;
    if (!demo_playback_open(&p, "@fuzz.rqdemo"))
        return 0;
    // Later reads fill a buffer of record_size bytes, so it must match the size the header's
    // version implies and be positive.
    if (p.record_size != state_record_size(p.header.version) || p.record_size <= 0)
        __builtin_trap();
    int riders = int(p.header.riders.size());
    std::vector<Bike*> bikes;
    for (int i = 0; i < riders && i < SHOWN_RIDERS; i++) {
        const DemoRider& r = p.header.riders[size_t(i)];
        Bike* b = bike_create(demo_bike_name(r.bike).c_str(), i, r.number.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (!b)
            __builtin_trap();
        bike_freeze(b);
        bikes.push_back(b);
    }
    StateBounds bounds = state_bounds(&ground());
    StateHistory history;
    // previous starts as all zero bytes, so rider 0's first blend mixes its first record with
    // zeros.
    std::vector<uint8_t> record(size_t(p.record_size)), previous(STATE_RECORD_SIZE, 0);
    uint8_t blended[STATE_RECORD_SIZE];
    for (long tick = 0; tick < MAX_TICKS && riders > 0; tick++) {
        bool ended = false;
        // Records come one per rider per tick, in rider order; a short read ends both this loop
        // and the tick loop.
        for (int i = 0; i < riders && !ended; i++) {
            if (!demo_playback_read(&p, record.data())) {
                ended = true;
                break;
            }
            if (i >= SHOWN_RIDERS)
                continue;
            state_apply(bikes[size_t(i)], bounds, record.data(), p.header.version, 1, int(tick) + 1);
            check_posed(bikes[size_t(i)]);
            // Only rider 0 records of the current version are blended at 0.5, posed again and
            // appended to the history ring, which then keeps the last record as the next blend's
            // start.
            if (i == 0 && p.header.version == STATE_VERSION) {
                state_interpolate(blended, previous.data(), record.data(), 0.5);
                state_apply(bikes[0], bounds, blended, STATE_VERSION, 0, 0);
                check_posed(bikes[0]);
                state_history_append(&history, int(tick), record.data());
                previous.assign(record.begin(), record.end());
            }
        }
        if (ended)
            break;
    }
    if (!bikes.empty()) {
        // Pulls tick 5 back out of the history into blended and poses bike 0 with it.
        state_at_tick(&history, 5, bikes[0], bounds, blended);
        state_apply(bikes[0], bounds, blended, STATE_VERSION, 3, 10);
        check_posed(bikes[0]);
    }
    // Seeks to the start, to early ticks and far past any end (1 << 20 is 1048576 ticks).
    for (long tick : {0L, 1L, 7L, 1L << 20})
        demo_playback_seek(&p, tick);
    for (Bike* b : bikes)
        bike_free(b);
    return 0;
}
