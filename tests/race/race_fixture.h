// The race tests' course and race: four gates, the race timing and up to
// three riders moved through the gates at chosen ticks.
#pragma once
#include "files/stream.h"
#include "race/results.h"
#include "race/timing.h"
#include "test_support.h"

#include <algorithm>
#include <string>
#include <vector>

namespace race_fixture {

// Four gates on a square, every one crossed heading +x; first and normal
// laps both run 0 1 2 3, so gate 3 is the lap line.
inline const char* const square_course =
    "startinggate:\n"
    "[0 0 0] 4\n"
    "[5 0 0] 0\n"
    "checkpoints:\n"
    "10 [0 0 0] [1 0 0]\n"
    "10 [100 0 0] [1 0 0]\n"
    "10 [200 0 0] [1 0 0]\n"
    "10 [300 0 0] [1 0 0]\n"
    "firstlap:\n0 1 2 3\n"
    "normallap:\n0 1 2 100003\n";

inline GateCourse course_from(const std::string& text, const char* tag)
{
    std::string dir = test_scratch_dir(tag);
    test_write_file(dir + "timing_gates", text);
    Stream* s = stream_open((dir + "timing_gates").c_str(), "rb");
    GateCourse c;
    timing_gates_read(&c, s);
    stream_close(s);
    return c;
}

struct Race {
    GateCourse course;
    RaceTiming race;
    RaceProgress riders[3];
    TimingView view{};

    explicit Race(int riders_count = 3, int laps = 2)
    {
        course = course_from(square_course, "timing");
        view.course = &course;
        view.race = &race;
        for (int i = 0; i < riders_count; i++) {
            view.riders[i] = &riders[i];
            view.counts_for_finish[i] = true;
        }
        race.start_tick = 100;
        race.total_laps = laps;
        race.extra_laps = laps;
        race.halfway_lap = (laps + 1) / 2;
        standings_update(&view);
    }

    // Puts the rider's front wheel just beyond gate g at tick t.
    TimingResult cross(int slot, int gate, int tick)
    {
        race.clock = tick;
        return timing_update(&view, slot, vec3(gate * 100.0 + 1, 0, 0));
    }

    // Rides whole laps: each gate 100 ticks after the last.
    int ride(int slot, int gates, int tick, int step = 100)
    {
        for (int k = 0; k < gates; k++) {
            int gate = riders[slot].gates_passed % 4;
            cross(slot, gate, tick);
            tick += step;
        }
        return tick;
    }
};

// A three-lap race of one second a gate, the start at tick 128. Rider 0
// rides clean and wins at 1664; rider 1 skips gate 1 on lap 2 and reaches
// gate 2 in 16 ticks where the field takes 256, so he is first across the
// line at 1424, but the penalty (384 - 16 = 368 ticks) takes a lap (his
// best, 272 ticks) and leaves 96 ticks on his time.
struct CutRace {
    Race r{2, 3};
    RiderLabels labels;
    struct Crossing {
        int tick, slot, gate;
    };
    std::vector<Crossing> script;
    size_t next = 0;

    CutRace()
    {
        r.race.start_tick = 128;
        labels.number[0] = "7";
        labels.bike[0] = "crf250(2009)";
        labels.number[1] = "12";
        labels.bike[1] = "kx125";
        for (int p = 0; p < 12; p++) {
            script.push_back({256 + 128 * p, 0, p % 4});
            if (p < 5)
                script.push_back({256 + 128 * p, 1, p % 4});
            else if (p == 6)
                script.push_back({784, 1, 2});
            else if (p > 6)
                script.push_back({912 + 128 * (p - 7), 1, p % 4});
        }
        std::stable_sort(script.begin(), script.end(),
                         [](const Crossing& a, const Crossing& b) { return a.tick < b.tick; });
    }

    // Every crossing up to and including that tick, in time order.
    void run_until(int tick)
    {
        for (; next < script.size() && script[next].tick <= tick; next++)
            r.cross(script[next].slot, script[next].gate, script[next].tick);
    }
    void run_all() { run_until(1 << 30); }
};

}  // namespace race_fixture

using race_fixture::CutRace;
using race_fixture::Race;
using race_fixture::course_from;
using race_fixture::square_course;
