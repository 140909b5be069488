// The exhaust model: pipe statements, the .pipeinfo reader and which file
// a bike's texture finds.
#include "sound/pipe_model.h"

#include "files/stream.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The ring offset of a tap on a pipe of this length: the ring less the
// round trip along the pipe at 44100 samples a second.
int offset_for(double length)
{
    return 32768 - int(std::floor(2 * length / 1140.63 * 44100));
}

// A model whose taps are all recognisable: length 2 ft, gain 0.01 x (tap + 1).
PipeModel marked_model()
{
    PipeModel m = pipe_model_default(false);
    for (int i = 0; i < PIPE_TAPS; i++) {
        m.tap_offset[i] = offset_for(2);
        m.tap_gain[i] = 0.01f * float(i + 1);
    }
    return m;
}

}  // namespace

TEST(PipeStatement, SetsOnlyItsTaps)
{
    struct Case {
        const char* what;
        double length, spread, gain;
        int first, last;
        int tap_first, tap_last;  // the taps it must set
    } cases[] = {
        {"one tap", 4, 0.5, -0.6, 3, 3, 3, 3},
        {"last below first: first alone", 4, 0.5, -0.6, 9, 2, 9, 9},
        {"first below 0, last past 15", 3, 1, -0.8, -5, 40, 0, 15},
        {"first past 15", 3, 1, -0.8, 22, 30, 15, 15},
        {"a middle run", 2.5, 0.4, -0.5, 4, 7, 4, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PipeModel m = marked_model();
        pipe_statement(&m, c.length, c.spread, c.gain, c.first, c.last);
        int n = c.tap_last - c.tap_first;
        double shorten = std::fmin(c.length, c.spread);
        for (int i = 0; i < PIPE_TAPS; i++) {
            if (i < c.tap_first || i > c.tap_last) {
                EXPECT_FLOAT_EQ(m.tap_gain[i], 0.01f * float(i + 1)) << "tap " << i;
                EXPECT_EQ(m.tap_offset[i], offset_for(2)) << "tap " << i;
                continue;
            }
            // The gain is shared; the lengths run from the full length down
            // to the length less the spread.
            int k = i - c.tap_first;
            double q = n > 0 ? double(k) / n : 0;
            double length = n > 0 ? c.length - shorten * (q * q + k) / (n + 1) : c.length;
            EXPECT_FLOAT_EQ(m.tap_gain[i], float(c.gain / (n + 1))) << "tap " << i;
            EXPECT_EQ(m.tap_offset[i], offset_for(length)) << "tap " << i;
        }
    }
}

TEST(PipeStatement, DefaultTapsAndExtremeLengths)
{
    // The four-stroke's pipe runs from 5 ft (386 samples there and back) to
    // 5 - 0.918 ft; the two-stroke's from 1.75 ft to 1.45 ft.
    PipeModel four = pipe_model_default(false);
    EXPECT_EQ(four.tap_offset[0], 32768 - 386);
    EXPECT_EQ(four.tap_offset[15], offset_for(5 - 0.9182071685791016));
    EXPECT_FLOAT_EQ(four.tap_gain[7], -0.85f / 16);
    PipeModel two = pipe_model_default(true);
    EXPECT_EQ(two.tap_offset[0], offset_for(1.75));
    EXPECT_EQ(two.tap_offset[15], offset_for(1.45));
    EXPECT_FLOAT_EQ(two.tap_gain[0], -0.75f / 16);

    // A pipe longer than the ring or of no length still reads inside it.
    EXPECT_EQ(pipe_tap_offset(1e12), 1);
    EXPECT_EQ(pipe_tap_offset(-3), 32768);
    EXPECT_EQ(pipe_tap_offset(NAN), 32768);
}

TEST(PipeInfo, ReadsStatementsInOrder)
{
    PipeModel m = pipe_model_default(false);
    pipe_model_read(&m,
                    "# a comment line: pipe 9 9 9 0 15\n"
                    "pipe 3 0 -0.4 0 15   # every tap 3 ft\n"
                    "this line is not a statement\n"
                    "pipes 1 1 1 0 15\n"
                    "pipe 1.5 x\n"           // length only: the rest from the defaults
                    "\t pipe 2 0.5 -0.3 4 4\n"
                    "pipe nan 0 -0.3 6 6\n"  // not a number: ignored
                    "pipe 4 0 -0.2 99999999999999999999 -3\n");  // first beyond any int: tap 15
    EXPECT_EQ(m.tap_offset[4], offset_for(2));
    EXPECT_FLOAT_EQ(m.tap_gain[4], -0.3f);
    EXPECT_EQ(m.tap_offset[15], offset_for(4));
    EXPECT_FLOAT_EQ(m.tap_gain[15], -0.2f);
    // "pipe 1.5" is 1.5, 0.918, -0.85, 0, 15 over the earlier taps: tap 0
    // is 1.5 ft long at -0.85 / 16.
    EXPECT_EQ(m.tap_offset[0], offset_for(1.5));
    EXPECT_FLOAT_EQ(m.tap_gain[0], -0.85f / 16);
    EXPECT_FLOAT_EQ(m.tap_gain[6], -0.85f / 16);

    // A file with no statements leaves every tap 1 ft long and silent.
    PipeModel empty = pipe_model_default(true);
    pipe_model_read(&empty, "# nothing but a comment\n\npipe\n");
    for (int i = 0; i < PIPE_TAPS; i++) {
        EXPECT_FLOAT_EQ(empty.tap_gain[i], 0);
        EXPECT_EQ(empty.tap_offset[i], offset_for(1));
    }
    EXPECT_EQ(empty.pulse, PULSE_TWO_STROKE);  // the engine's own pulse stays
}

TEST(PipeInfo, NamesTriedForATexture)
{
    struct Case {
        const char* texture;
        bool two_stroke;
        std::vector<std::string> names;
    } cases[] = {
        {"@kx250f-alt2.png", false, {"@kx250f-alt2.pipeinfo", "@kx250f.pipeinfo", "@default250f.pipeinfo"}},
        {"@cr125.png", true, {"@cr125.pipeinfo", "@default125.pipeinfo"}},
        {"@a-b-c.png", true, {"@a-b-c.pipeinfo", "@a-b.pipeinfo", "@a.pipeinfo", "@default125.pipeinfo"}},
        {"@yz250f_se", false, {"@yz250f_se.pipeinfo", "@default250f.pipeinfo"}},
        {"my-bikes/v1.2/crf-blue.png", false,
         {"my-bikes/v1.2/crf-blue.pipeinfo", "my-bikes/v1.2/crf.pipeinfo", "@default250f.pipeinfo"}},
        {"", true, {"@default125.pipeinfo"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pipe_file_candidates(c.texture, c.two_stroke), c.names) << c.texture;
}

TEST(PipeInfo, FirstFileThatOpensWins)
{
    std::string dir = test_scratch_dir("data");
    GameDataScope data(dir);
    std::string used;

    // No file anywhere: the built-in model.
    PipeModel m = pipe_model_load("@kx250f-alt2.png", false, &used);
    EXPECT_EQ(used, "");
    EXPECT_EQ(m.tap_offset[0], pipe_model_default(false).tap_offset[0]);

    ASSERT_TRUE(test_write_file(dir + "/default250f.pipeinfo", "pipe 3 0 -0.5 0 15\n"));
    ASSERT_TRUE(test_write_file(dir + "/kx250f.pipeinfo", "pipe 4 0 -0.5 0 15\n"));
    data_paths_reset();
    m = pipe_model_load("@kx250f-alt2.png", false, &used);
    EXPECT_EQ(used, "@kx250f.pipeinfo");
    EXPECT_EQ(m.tap_offset[0], offset_for(4));

    ASSERT_TRUE(test_write_file(dir + "/kx250f-alt2.pipeinfo", "pipe 2 0 -0.5 0 15\n"));
    data_paths_reset();
    m = pipe_model_load("@kx250f-alt2.png", false, &used);
    EXPECT_EQ(used, "@kx250f-alt2.pipeinfo");
    EXPECT_EQ(m.tap_offset[0], offset_for(2));

    // Another family with no file of its own falls to the default.
    m = pipe_model_load("@crf250.png", false, &used);
    EXPECT_EQ(used, "@default250f.pipeinfo");
    EXPECT_EQ(m.tap_offset[0], offset_for(3));
}
