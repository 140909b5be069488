/*
 * Tests that starting a series event fills the session with that event's name, track and rider
 * line-up. It also tests that a race left mid-way has its live standings recorded when the next
 * event starts. The fixture reads a one-series list from in-memory text, with two robots and the
 * player, and ends the session before closing the physics world. Each case starts the first event,
 * sets the player's gate time and finished flag, and updates the standings. It then starts the
 * next event, which writes the standings file and counts one completed event.
 */
#include "core/series_run.h"

#include "core/session.h"
#include "files/config.h"
#include "files/stream.h"
#include "physics/bike.h"
#include "race/series.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Two robots (20, 21) and the player over two one-event rounds on the
// shipped tracks, on the built data set with an empty user folder.
struct SeriesSession {
    GameDataScope scope;
    std::unique_ptr<Session> session = std::make_unique<Session>();
    SeriesList list;
    bool ok = false;

    SeriesSession()
    {
        // If the data set or the physics world is not available, ok stays false and the test skips
        // instead of failing.
        if (!scope.ready || !physics_world_init())
            return;
        config_reset_defaults();
        // The points line gives 10, 6 and 2 to the first three places, then is padded with zeros
        // to 40 values.
        std::string points = "10 6 2";
        for (int i = 3; i < 40; i++)
            points += " 0";
        std::string text = "\"Two Riders Cup\" 2 Novice 20 21 2\n";
        for (const char* e : {"\"Opening Round\" oakbasin 0 2\n", "Closer saltmarsh 0 2\n"})
            text += e + points + "\n" + points + "\n";
        MemStream m(text);
        Series s;
        if (!series_read(m.s, "duo.series", {"oakbasin", "saltmarsh"}, 0, &s))
            return;
        list.series.push_back(s);
        session->series = &list;
        ok = true;
    }
    ~SeriesSession()
    {
        session_end(session.get());
        physics_world_close();
    }
    std::string standings() { return test_read_file(std::string(user_folder()) + "duo.series_standings"); }
};

}  // namespace

TEST(SeriesRun, EventStartsWithItsLineUpAndTitleAndALeftRaceCountsItsLiveStandings)
{
    SeriesSession t;
    if (!t.ok)
        GTEST_SKIP() << "data set not built";
    Session& s = *t.session;
    struct Case {
        const char* what;
        bool finished;
        bool cut;          // the player skipped a gate
        const char* line;  // robot 20, robot 21, the player
    } cases[] = {
        {"unfinished: last", false, false, "1 2 3 \n"},
        {"finished cleanly: his place", true, false, "2 3 1 \n"},
        {"finished after cutting: last", true, true, "1 2 3 \n"},
    };
    for (const Case& c : cases) {
        // Points are cleared for each case, so the standings line read back reflects only the race
        // of that case.
        series_reset_points(&t.list);
        ASSERT_TRUE(series_event_start(&s, false)) << c.what;
        series_mark_pending(&t.list);
        EXPECT_EQ(s.race.event_name, "Opening Round");
        EXPECT_EQ(s.settings.track, "oakbasin");
        ASSERT_TRUE(s.riders[0].bike && s.riders[1].bike && s.riders[2].bike);
        EXPECT_STREQ(bike_rider_number(s.riders[0].bike), "20");
        EXPECT_STREQ(bike_rider_number(s.riders[1].bike), "21");
        EXPECT_EQ(s.player_slot, 2);
        EXPECT_EQ(s.riders[2].driver, DRIVER_PLAYER);
        for (int i = 0; i < 4; i++)
            simulation_tick(&s);

        // The player leads the live standings by a gate or two.
        RaceProgress& me = s.riders[2].progress;
        int tick = s.race.timing.clock;
        // Stamping gate 1 without gate 0 stands for a skipped gate; a clean run stamps gate 0.
        timing_set_gate_time(&me, c.cut ? 1 : 0, tick);
        me.finished = c.finished;
        TimingView view = session_timing_view(&s);
        standings_update(&view);
        ASSERT_EQ(s.race.timing.standings[0].slot, 2);

        // The next session (here the next event) records it first.
        ASSERT_TRUE(series_event_start(&s, false)) << c.what;
        // The places follow the order robot 20, robot 21, player: a clean finish gives "2 3 1",
        // while an unfinished or cut race puts the player third.
        EXPECT_EQ(t.standings(), c.line) << c.what;
        EXPECT_EQ(t.list.series[0].completed, 1);
        EXPECT_EQ(s.race.event_name, "Closer") << "the event after the recorded one";
    }
}
