#include "race/hud.h"

#include "race/race_fixture.h"

#include <gtest/gtest.h>

namespace {

RiderLabels numbers(const char* a, const char* b = "", const char* c = "")
{
    RiderLabels labels;
    labels.number[0] = a;
    labels.number[1] = b;
    labels.number[2] = c;
    return labels;
}

}  // namespace

TEST(HudPitBoard, PlaceGapAndLapLines)
{
    // Alone on the track: gap +0.0, no lap times before two laps are done.
    Race alone(1, 5);
    alone.race.start_tick = 128;
    alone.ride(0, 2, 256, 128);
    PitBoard b = hud_pit_board(&alone.view, numbers("999"), 0, nullptr);
    EXPECT_EQ(b.number, "999");
    EXPECT_EQ(b.place, "L1 P1");
    EXPECT_EQ(b.gap, "+0.0 ");

    alone.ride(0, 2, 512, 128);  // lap 1 done, 4 s
    b = hud_pit_board(&alone.view, numbers("999"), 0, nullptr);
    EXPECT_EQ(b.place, "L2 P1");
    EXPECT_EQ(b.last, "");
    EXPECT_EQ(b.best, "");

    alone.ride(0, 4, 768, 128);  // lap 2, 4 s
    alone.ride(0, 4, 1312, 160); // lap 3, 5 s
    b = hud_pit_board(&alone.view, numbers("999"), 0, nullptr);
    EXPECT_EQ(b.place, "L4 P1");
    EXPECT_EQ(b.last, "Last - 0:05.0 ");
    EXPECT_EQ(b.best, "Best - 0:04.0");

    // Two riders half a second apart at the last gate both passed: the
    // leader measures to the second, the second to the leader.
    Race two(2, 5);
    two.ride(0, 3, 256, 128);
    two.ride(1, 2, 320, 128);
    RiderLabels labels = numbers("7", "12");
    EXPECT_EQ(hud_pit_board(&two.view, labels, 0, nullptr).gap, "+0.5 ");
    PitBoard second = hud_pit_board(&two.view, labels, 1, nullptr);
    EXPECT_EQ(second.place, "L1 P2");
    EXPECT_EQ(second.gap, "-0.5 ");

    // In practice: the position only, and the time trial's laps.
    PracticeLaps practice{61.25f, 59.95f};
    b = hud_pit_board(&alone.view, numbers("999"), 0, &practice);
    EXPECT_EQ(b.place, "P1");
    EXPECT_EQ(b.last, "Last - 1:01.2 ");
    EXPECT_EQ(b.best, "Best - 0:59.9");
}

TEST(HudLapping, RidersALapOrMoreAheadClosingFromBehind)
{
    // The viewed rider passed position 10 (gate 2) at 1536. Rider 42 is
    // two laps ahead and passed the same gate 2 s later; rider 5 is one lap
    // ahead but 5 s behind there.
    Race r(3, 10);
    r.ride(0, 11, 256, 128);
    r.ride(1, 19, 1792 - 18 * 64, 64);
    r.ride(2, 15, 2176 - 14 * 64, 64);
    RiderLabels labels = numbers("1", "42", "5");
    r.race.clock = 2200;
    EXPECT_EQ(hud_lapping_riders(&r.view, labels, 0), " 42 ");
    // Passed more than 15 s ago: nobody is closing any more.
    r.race.clock = 1536 + 15 * TICKS_PER_SECOND + 1;
    EXPECT_EQ(hud_lapping_riders(&r.view, labels, 0), "");
    // The riders ahead see nobody lapping them.
    EXPECT_EQ(hud_lapping_riders(&r.view, labels, 1), "");
}

TEST(HudOpeningTitle, LengthAndFade)
{
    struct Case {
        int time_limit, laps;
        const char* text;
    };
    const Case lengths[] = {
        {0, 5, "5 laps"},
        {10 * 60 * TICKS_PER_SECOND, 0, "10 minutes"},
        {10 * 60 * TICKS_PER_SECOND, 2, "10 minutes + 2 laps"},
        {90 * TICKS_PER_SECOND - 1, 0, "1 minutes"},  // rounded to the nearest minute
        {150 * TICKS_PER_SECOND, 1, "3 minutes + 1 laps"},
    };
    for (const Case& c : lengths)
        EXPECT_EQ(hud_race_length(c.time_limit, c.laps), c.text) << c.text;

    RaceTiming race;
    race.extra_laps = 3;
    OpeningTitle t = hud_opening_title(&race, "Oak Basin", "");
    EXPECT_EQ(t.alpha, 1);
    EXPECT_EQ(t.title, "Oak Basin");
    EXPECT_EQ(t.length, "3 laps");
    race.clock = 320;  // 2.5 s
    EXPECT_FLOAT_EQ(hud_opening_title(&race, "Oak Basin", "").alpha, 0.5f);
    race.clock = 3 * TICKS_PER_SECOND;
    EXPECT_EQ(hud_opening_title(&race, "Oak Basin", "").alpha, 0);
    // A points-series event shows its name alone.
    race.clock = 0;
    t = hud_opening_title(&race, "Oak Basin", "Round 1: Oak Basin");
    EXPECT_EQ(t.title, "Round 1: Oak Basin");
    EXPECT_EQ(t.length, "");
}

TEST(HudTimingBoard, UnofficialThenFinalWithThePenalty)
{
    CutRace c;
    c.run_until(1400);
    EXPECT_FALSE(hud_timing_board(&c.r.view, c.labels, 1).shown);

    c.run_until(1600);  // the cutter first across the line, before his penalty
    TimingBoard b = hud_timing_board(&c.r.view, c.labels, 1);
    ASSERT_TRUE(b.shown);
    EXPECT_EQ(b.title, "Unofficial Results");
    ASSERT_EQ(b.rows.size(), 1u);  // only the finished rider
    EXPECT_EQ(b.rows[0].slot, 1);
    EXPECT_EQ(b.total_time, "");
    EXPECT_TRUE(b.penalties.empty());

    c.run_all();
    b = hud_timing_board(&c.r.view, c.labels, 1);
    EXPECT_EQ(b.title, "Final Results");
    ASSERT_EQ(b.rows.size(), 2u);
    const TimingBoardRow& win = b.rows[0];
    EXPECT_FALSE(win.viewed);
    EXPECT_EQ(win.number + "|" + win.lap + "|" + win.gap + "|" + win.best_time + "|" + win.best_lap,
              "  7|L3|  0.000|0:04.000|(2)");
    // A lap lost: behind by his penalised time at his last counted gate.
    const TimingBoardRow& cut = b.rows[1];
    EXPECT_TRUE(cut.viewed);
    EXPECT_EQ(cut.number + "|" + cut.lap + "|" + cut.gap + "|" + cut.best_time + "|" + cut.best_lap,
              " 12|L2|  2.875|0:02.125|(2)");
    EXPECT_EQ(b.total_time, "Total Race Time: 0:12.000");
    EXPECT_EQ(b.penalties, std::vector<std::string>{" 12 penalized 1 lap 0.75 seconds for cutting track"});
}

TEST(HudTimingBoard, PenaltyLineWording)
{
    Standing st{};
    st.penalty_ticks = 320;
    EXPECT_EQ(hud_penalty_line("3", st), "  3 penalized 2.50 seconds for cutting track");
    st.laps_lost = 2;
    st.penalty_ticks = 0;
    EXPECT_EQ(hud_penalty_line("123", st), "123 penalized 2 laps 0.00 seconds for cutting track");
    EXPECT_EQ(hud_penalty_line("9", Standing{}), "");
}

TEST(HudMap, DotsPerRiderWithTheViewedOnTop)
{
    Race r(3, 3);
    r.ride(1, 1, 200);  // slot 1 leads
    r.riders[0].finished = true;
    MapPlace places[MAX_RACE_SLOTS];
    places[0] = {true, 50, 100};
    places[1] = {true, 150, 25};
    places[2] = {true, 0, 200};
    std::vector<MapDot> dots = hud_map_dots(&r.view, places, 200, 2);
    ASSERT_EQ(dots.size(), 3u);
    EXPECT_EQ(dots[0].slot, 0);
    EXPECT_EQ(dots[0].kind, MAP_DOT_OTHER);
    EXPECT_EQ(dots[0].alpha, 0.25f);  // finished
    EXPECT_EQ(dots[0].u, 0.25f);
    EXPECT_EQ(dots[0].v, 0.5f);
    EXPECT_EQ(dots[1].kind, MAP_DOT_LEADER);
    EXPECT_EQ(dots[1].alpha, 1);
    EXPECT_EQ(dots[2].kind, MAP_DOT_VIEWED);
    EXPECT_EQ(dots[2].v, 1);
}

TEST(HudStats, LinesAndFrameRate)
{
    RaceTiming race;
    race.start_tick = 200;
    race.clock = 100;  // before the start: the time stays at zero
    StatsOptions all{true, true, true, true};
    std::vector<std::string> render = {"Ground polygons - 1 max=2"};
    EXPECT_EQ(hud_stats_lines(all, 57, &race, PingInfo{}, render),
              (std::vector<std::string>{"FPS - 57", "Time - 0:00.0 ", "Ground polygons - 1 max=2"}));
    race.clock = 200 + 8000;  // 62.5 s
    EXPECT_EQ(hud_stats_lines(StatsOptions{false, true, true, false}, 0, &race, PingInfo{true, 45, -12}, render),
              (std::vector<std::string>{"Time - 1:02.5 ", "Ping - 45ms (-12ms offset)"}));

    // Sixty frames in the first second, then ten in the next.
    FpsCounter fps;
    int shown = -1;
    for (int i = 1; i <= 60; i++)
        shown = fps_counter_frame(&fps, i / 60.0);
    EXPECT_EQ(shown, 60);
    for (int i = 1; i <= 10; i++) {
        shown = fps_counter_frame(&fps, 1 + i / 10.0);
        if (i < 10) {
            EXPECT_EQ(shown, 60);
        }
    }
    EXPECT_EQ(shown, 10);
}
