/*
 * Checks the results text built from a finished race's timing view, and its writing to
 * results.txt. The cut race from the race fixture gives the penalised file in final order with
 * every gate time, and one-rider races give the header and best-lap columns. Before the results
 * are final the text is empty. A write replaces the old file only through a temporary file beside
 * it.
 */
#include "race/results.h"

#include "files/stream.h"
#include "race/race_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// One rider in slot 0, numbered 999 on a yz250f, for the short-race cases.
RiderLabels one_rider_labels()
{
    RiderLabels labels;
    labels.number[0] = "999";
    labels.bike[0] = "yz250f";
    return labels;
}

}  // namespace

TEST(Results, FileOfAPenalisedRaceInFinalOrder)
{
    CutRace c;
    c.run_all();
    ASSERT_TRUE(c.r.race.results_final);
    // Rider 12 crosses the line at 1424, which is 1296 ticks after the start at 128, or 10.125 s.
    // The 96 ticks his lost lap did not absorb add 0.75 s, giving 10.875.
    EXPECT_EQ(results_text(&c.r.view, c.labels, "square", 1234),
              "Time=0.00|Laps=3|Track=square|Date=1234\r\n"
              " No. |         Bike | Laps | Total Time | BLap |  Best Time\r\n"
              "   7 | crf250(2009) |    3 |   0:12.000 |    2 |   0:04.000\r\n"
              // The reduced lap count; the time carries what the lap did not take.
              "  12 |        kx125 |    2 |   0:10.875 |    2 |   0:02.125\r\n"
              "\r\n12\r\n"
              "   1.000    2.000    3.000    4.000\r\n"
              "   5.000    6.000    7.000    8.000\r\n"
              "   9.000   10.000   11.000   12.000\r\n"
              // Every gate he passed, the skipped one as -1.
              "\r\n12\r\n"
              "   1.000    2.000    3.000    4.000\r\n"
              "   5.000       -1    5.125    6.125\r\n"
              "   7.125    8.125    9.125   10.125\r\n");
}

TEST(Results, HeaderAndBestLapOfShortRaces)
{
    struct Case {
        const char* name;
        int time_limit, extra_laps;
        const char* header;
    };
    const Case cases[] = {
        {"one lap: no best lap", 0, 1, "Time=0.00|Laps=1|Track=square|Date=99\r\n"},
        // Ten minutes and one lap after them; the fixture's lap count is
        // already known, so one lap ends it.
        {"timed", 10 * 60 * TICKS_PER_SECOND, 1, "Time=600.00|Laps=1|Track=square|Date=99\r\n"},
    };
    for (const Case& k : cases) {
        Race r(1, 1);
        r.race.start_tick = 128;
        r.race.time_limit = k.time_limit;
        r.race.extra_laps = k.extra_laps;
        // Four gates from tick 256 at 128-tick steps end the single lap at 640, 512 ticks or 4.000
        // s after the start. With only one lap, best lap and best time show as 0 and 0:00.000.
        r.ride(0, 4, 256, 128);
        std::string text = results_text(&r.view, one_rider_labels(), "square", 99);
        // The header is compared up to and including the first '\n', so its "\r\n" ending is
        // checked too.
        EXPECT_EQ(text.substr(0, text.find('\n') + 1), k.header) << k.name;
        EXPECT_NE(text.find(" 999 |       yz250f |    1 |   0:04.000 |    0 |   0:00.000\r\n"), std::string::npos)
            << k.name << "\n" << text;
    }
}

TEST(Results, NothingBeforeTheResultsAreFinal)
{
    CutRace c;
    c.run_until(1600);  // the cutter is in, the winner still out
    EXPECT_FALSE(c.r.race.results_final);
    EXPECT_EQ(results_text(&c.r.view, c.labels, "square", 1), "");
}

TEST(Results, WriteReplacesTheFileAndAFailedWriteLeavesItIntact)
{
    CutRace c;
    c.run_all();
    {
        // The user folder is taken from XDG_DATA_HOME after the reset, so results.txt lands in a
        // scratch folder.
        EnvGuard xdg("XDG_DATA_HOME", test_scratch_dir("results-home").c_str());
        data_paths_reset();
        std::string path = std::string(user_folder()) + "results.txt";
        ASSERT_TRUE(test_write_file(path, "the last race\r\n"));

        // A temporary file that cannot be made: the old results stay.
        std::filesystem::create_directories(path + ".tmp");
        EXPECT_FALSE(results_write(&c.r.view, c.labels, "square", 5));
        EXPECT_EQ(test_read_file(path), "the last race\r\n");

        std::filesystem::remove(path + ".tmp");
        EXPECT_TRUE(results_write(&c.r.view, c.labels, "square", 5));
        EXPECT_EQ(test_read_file(path), results_text(&c.r.view, c.labels, "square", 5));
        EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    }
    // Reset again once the guard has restored the variable, so later tests see their own user
    // folder.
    data_paths_reset();
}
