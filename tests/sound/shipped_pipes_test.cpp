// The shipped exhaust pipes: every bike of the catalogue finds its own
// family's pipe, the defaults are the built-in pipes, and no pipe rings on
// by itself.
#include "sound/pipe_model.h"

#include "files/stream.h"
#include "physics/bike_model.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

bool same_taps(const PipeModel& a, const PipeModel& b)
{
    for (int i = 0; i < PIPE_TAPS; i++)
        if (a.tap_offset[i] != b.tap_offset[i] || a.tap_gain[i] != b.tap_gain[i])
            return false;
    return true;
}

}  // namespace

TEST(ShippedPipes, EveryFamilyHasItsOwnStablePipe)
{
    GameDataScope data;
    if (!data.ready)
        GTEST_SKIP() << "no built data set";
    std::map<std::string, PipeModel> families;
    for (int i = 0; i < BIKE_MODEL_COUNT; i++) {
        const BikeModel* m = bike_model_at(i);
        ASSERT_NE(m, nullptr);
        SCOPED_TRACE(m->name);
        std::string used;
        PipeModel pipe = pipe_model_load(m->bike_texture, m->two_stroke != 0, &used);
        std::string texture = m->bike_texture;
        EXPECT_EQ(used, texture.substr(0, texture.rfind('.')) + ".pipeinfo");
        double total = 0;
        for (float g : pipe.tap_gain)
            total += std::fabs(g);
        EXPECT_GT(total, 0.5);  // a pipe that is heard
        EXPECT_LT(total, 0.9);  // and dies away when the engine stops
        families[used] = pipe;
    }
    EXPECT_EQ(families.size(), 10u);
    for (auto a = families.begin(); a != families.end(); ++a)
        for (auto b = std::next(a); b != families.end(); ++b)
            EXPECT_FALSE(same_taps(a->second, b->second)) << a->first << " and " << b->first;

    // The shipped defaults sound as the built-in pipes do.
    for (bool two_stroke : {false, true}) {
        std::string used;
        PipeModel pipe = pipe_model_load("@no-such-bike.png", two_stroke, &used);
        EXPECT_EQ(used, two_stroke ? "@default125.pipeinfo" : "@default250f.pipeinfo");
        EXPECT_TRUE(same_taps(pipe, pipe_model_default(two_stroke))) << used;
    }
}
