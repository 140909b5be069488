/*
 * Checks the series code through text built in memory: reading a series file, parsing and writing
 * the standings, ranking riders over rounds, the standings table, the starting lineup, storing a
 * finished event's result and loading every series file in a data folder. The helpers write each
 * event as a header line and two 40-entry points tables, finish points then round points. A round
 * ends at an event whose round table is non-zero, and earlier events count toward that round. The
 * riders are the robots in file order followed by the player, so with two robots slot 2 is the
 * player.
 */
#include "race/series.h"

#include "core/roster.h"
#include "files/stream.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <set>
#include <string>
#include <vector>

namespace {

// series_read resolves each event's track word against this list, so "saltmarsh" is read as track
// 1 and any other word drops the file.
const std::vector<std::string> tracks = {"oakbasin", "saltmarsh"};

// A 40-entry points table: these values, then zeros.
std::string points(std::vector<int> first)
{
    // Each table is written as forty values, each followed by a space, with one newline at the
    // end.
    std::string t;
    for (int i = 0; i < 40; i++)
        t += std::to_string(i < int(first.size()) ? first[size_t(i)] : 0) + " ";
    return t + "\n";
}

// An event of two laps; one that closes a round awards 10, 6, 2 round points.
std::string event(const std::string& name, const std::string& track, bool closes, std::vector<int> finish = {10, 6, 2})
{
    // Laps are 2 in every event (read back as laps). An event that does not close a round gets an
    // all-zero round table.
    return name + " " + track + " 0 2\n" + points(finish) + points(closes ? std::vector<int>{10, 6, 2} : std::vector<int>{});
}

// A series of robots numbered 20, 21, ... and these events.
std::string series_text(int robots, const std::vector<std::string>& events, const char* title = "\"Test Cup\"")
{
    // The title comes first, then the robot count with the skill word, then the robot numbers on
    // one line, then the event count. i % 80 keeps the numbers between 20 and 99.
    std::string t = std::string(title) + "\n" + std::to_string(robots) + " Amateur\n";
    for (int i = 0; i < robots; i++)
        t += std::to_string(20 + i % 80) + " ";
    t += "\n" + std::to_string(events.size()) + "\n";
    for (const std::string& e : events)
        t += e;
    return t;
}

bool read(const std::string& text, Series* s)
{
    // The name "cup.series" also sets the standings name, "@cup.series_standings".
    MemStream m(text);
    return series_read(m.s, "cup.series", tracks, 0, s);
}

Series must_read(const std::string& text)
{
    Series s;
    // EXPECT rather than ASSERT, so a failed read is reported and the test goes on with whatever s
    // holds.
    EXPECT_TRUE(read(text, &s));
    return s;
}

// Two robots (20, 21) and the player; round 1 is "First" (finish points
// 10, 9, 0) and "Second" (10, 6, 0), round 2 is "Third" alone.
Series three_events()
{
    return must_read(series_text(2, {event("First", "oakbasin", false, {10, 9, 0}),
                                     event("Second", "saltmarsh", true, {10, 6, 0}),
                                     event("Third", "oakbasin", true, {10, 6, 0})}));
}

}  // namespace

TEST(SeriesFile, ReadsTitleSkillRobotsAndEvents)
{
    Series s = must_read(series_text(2, {event("\"Opening Moto\"", "saltmarsh", true), event("Two", "oakbasin", false)}));
    EXPECT_EQ(s.title, "Test Cup");
    EXPECT_EQ(s.standings_name, "@cup.series_standings");
    EXPECT_EQ(s.skill, 1);
    ASSERT_EQ(s.robot_count, 2);
    EXPECT_EQ(s.robot_numbers[1], 21);
    ASSERT_EQ(s.events.size(), 2u);
    EXPECT_EQ(s.events[0].name, "Opening Moto");
    EXPECT_EQ(s.events[0].track, 1);
    EXPECT_EQ(s.events[0].laps, 2);
    EXPECT_EQ(s.events[0].finish_points[1], 6);
    EXPECT_EQ(s.events[1].round_points[0], 0);
    // One word as the title; an unknown skill word rides as Expert.
    Series w = must_read("Cup 0 Pro 0");
    EXPECT_EQ(w.title, "Cup");
    EXPECT_EQ(w.skill, 2);
}

TEST(SeriesFile, DropsFilesThatDoNotDescribeARaceableSeries)
{
    std::string good = event("One", "oakbasin", true);
    std::string one_short = series_text(2, {good});
    // The first "\n1\n" is the event count after the robot line. Changing it to 2 leaves the file
    // one event short.
    one_short.replace(one_short.find("\n1\n"), 3, "\n2\n");
    struct Case {
        const char* why;
        std::string text;
        bool kept;
    } cases[] = {
        {"39 robots and the player fill the 40 gates", series_text(39, {good}), true},
        {"40 robots leave no gate for the player", series_text(40, {good}), false},
        {"an unknown track", series_text(2, {event("One", "nowhere", true)}), false},
        {"a points table cut short", series_text(2, {"One oakbasin 0 2 " + points({10})}), false},
        {"an event missing", one_short, false},
        {"a title without its closing quote", "\"Cup 0 Novice 0", false},
        {"a negative robot count", "Cup -1 Novice 0", false},
        {"a negative event count", "Cup 0 Novice -3", false},
    };
    for (const Case& c : cases) {
        Series s;
        EXPECT_EQ(read(c.text, &s), c.kept) << c.why;
    }
}

TEST(SeriesStandings, ShortLineEndsTheFileAndOutOfRangeValuesAreLimited)
{
    Series s = three_events();
    // Three riders need three numbers a line, so "2 1" stops the parse and only the first line
    // counts.
    series_standings_parse(&s, "1 2 3 \n2 1\n3 2 1 \n");
    EXPECT_EQ(s.completed, 1) << "the short line and everything after it are ignored";

    // Positions outside 1 .. riders are limited, never an index past the
    // points tables.
    series_standings_parse(&s, "0 99 -5\n99999999999999999999 2 1\n1 2 3\n1 2 3\n");
    EXPECT_EQ(s.completed, 3) << "never more lines than events";
    EXPECT_EQ(s.events[0].positions[0], 0);
    EXPECT_EQ(s.events[0].positions[1], 2);
    EXPECT_EQ(s.events[0].positions[2], 0);
    EXPECT_EQ(s.events[1].positions[0], 2);
    EXPECT_EQ(series_standings_text(s), "1 3 1 \n3 2 1 \n1 2 3 \n");
}

TEST(SeriesRounds, OpeningEventsCountTowardTheRoundAndTiesGoByTheClosingEvent)
{
    Series s = three_events();
    // First: robot 20 wins, 21 second, the player third. Second: the player
    // wins, 21 second, 20 third. Over the round 21 has 9 + 6, the player
    // 0 + 10 and 20 has 10 + 0: 21 leads only through the opening event,
    // and the player beats 20 on the tie by winning the closing event.
    // Third is a round of its own: the sums start again.
    series_standings_parse(&s, "1 2 3 \n3 2 1 \n2 3 1 \n");
    const SeriesEvent& second = s.events[1];
    EXPECT_EQ(second.round_ranks[1], 0) << "the opening event's finish points count";
    EXPECT_EQ(second.round_ranks[2], 1);
    EXPECT_EQ(second.round_ranks[0], 2);
    const SeriesEvent& third = s.events[2];
    EXPECT_EQ(third.round_ranks[2], 0);
    EXPECT_EQ(third.round_ranks[0], 1);
    EXPECT_EQ(third.round_ranks[1], 2);
}

TEST(SeriesTable, ShowsEachRoundByItsEventsAndSortsByTotal)
{
    Series s = three_events();
    // Round 1 is not closed after First, so every total is still 0. The player's cell shows no
    // points yet and a third place in its first event.
    series_standings_parse(&s, "1 2 3 \n");
    SeriesTable t = series_table(s, "7");
    EXPECT_EQ(t.heading, "Next Event: Second");
    ASSERT_EQ(t.blocks.size(), 1u);
    EXPECT_EQ(t.blocks[0].headers, (std::vector<std::string>{"Rd 1", "Rd 2"}));
    EXPECT_EQ(t.blocks[0].rows[0].total, "0");
    EXPECT_EQ(t.blocks[0].rows[2].cells[0], "- (3-)") << "the player's half-done round";
    EXPECT_EQ(t.blocks[0].rows[2].cells[1], "-");

    series_standings_parse(&s, "1 2 3 \n3 2 1 \n");
    t = series_table(s, "7");
    EXPECT_EQ(t.heading, "Next Event: Third");
    const std::vector<SeriesTableRow>& rows = t.blocks[0].rows;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].number, "21");
    // Robot 21 ranked first over round 1 and takes the 10 round points. The bracket lists its
    // places in First and Second.
    EXPECT_EQ(rows[0].cells, (std::vector<std::string>{"10 (2-2)", "-"}));
    EXPECT_EQ(rows[0].total, "10");
    EXPECT_EQ(rows[1].number, "7");
    EXPECT_TRUE(rows[1].player);
    EXPECT_EQ(rows[1].cells[0], "6 (3-1)");
    EXPECT_EQ(rows[2].number, "20");
    EXPECT_EQ(rows[2].total, "2");

    // Third: 20 wins, the player second: everyone has 12, and the latest
    // round decides the order.
    series_standings_parse(&s, "1 2 3 \n3 2 1 \n1 3 2 \n");
    t = series_table(s, "7");
    EXPECT_EQ(t.heading, "Test Cup Final Standings");
    EXPECT_EQ(t.blocks[0].rows[0].number, "20");
    EXPECT_EQ(t.blocks[0].rows[0].cells[1], "10 (1)");
    EXPECT_EQ(t.blocks[0].rows[0].total, "12");
    EXPECT_EQ(t.blocks[0].rows[1].number, "7");
    EXPECT_EQ(t.blocks[0].rows[2].number, "21");
    EXPECT_EQ(t.blocks[0].rows[2].total, "12");
}

TEST(SeriesTable, BlocksOfEightRoundsCountEveryRoundUpToTheirLast)
{
    std::vector<std::string> events;
    std::string standings;
    // Nine events, each closing its own round, and robot 20 wins every one against the player,
    // taking 10 round points each time.
    for (int i = 0; i < 9; i++) {
        events.push_back(event("E" + std::to_string(i), "oakbasin", true));
        standings += "1 2 \n";
    }
    Series nine = must_read(series_text(1, events));
    series_standings_parse(&nine, standings);
    SeriesTable t = series_table(nine, "7");
    ASSERT_EQ(t.blocks.size(), 2u);
    EXPECT_EQ(t.blocks[0].headers.size(), 8u);
    EXPECT_EQ(t.blocks[1].headers, std::vector<std::string>{"Rd 9"});
    // The first block sums rounds 1 to 8, giving 80. The second counts all nine rounds, giving 90,
    // not only its own.
    EXPECT_EQ(t.blocks[0].rows[0].total, "80");
    EXPECT_EQ(t.blocks[1].rows[0].total, "90");
}

TEST(SeriesLineup, FirstEventInFileOrderLaterEventsWorstFirst)
{
    Series s = must_read(series_text(3, {event("A", "oakbasin", true), event("B", "oakbasin", true)}));
    int lineup[40];
    ASSERT_TRUE(series_lineup(s, lineup));
    // Before any result, the robots take slots 0, 1, 2 in file order as roster entries offset by
    // their numbers.
    EXPECT_EQ(lineup[0], LINEUP_ROSTER_NUMBER + 20);
    EXPECT_EQ(lineup[2], LINEUP_ROSTER_NUMBER + 22);
    EXPECT_EQ(lineup[3], LINEUP_HUMAN) << "the player right after the last robot";
    EXPECT_EQ(lineup[4], LINEUP_EMPTY);

    // The player won the previous event and the robots followed in order.
    auto after_win = [](int robots, int lineup[40]) {
        std::vector<std::string> ev = {event("A", "oakbasin", true), event("B", "oakbasin", true)};
        Series big = must_read(series_text(robots, ev));
        std::string line;
        for (int i = 0; i < robots; i++)
            line += std::to_string(i + 2) + " ";
        // Robot i finished in place i + 2 and the player first. The line has exactly one number
        // per rider, so it is not treated as short.
        series_standings_parse(&big, line + "1\n");
        ASSERT_TRUE(series_lineup(big, lineup));
    };
    auto occupied = [](const int lineup[40]) {
        std::set<int> slots;
        for (int j = 0; j < 40; j++)
            if (lineup[j] != LINEUP_EMPTY)
                slots.insert(j);
        return slots;
    };
    // With 15 riders the field takes every second slot from 6 to 34.
    after_win(14, lineup);
    std::set<int> even;
    for (int j = 6; j <= 34; j += 2)
        even.insert(j);
    EXPECT_EQ(occupied(lineup), even);
    EXPECT_EQ(lineup[6], LINEUP_ROSTER_NUMBER + 33) << "the last rider picks first";
    EXPECT_EQ(lineup[34], LINEUP_HUMAN) << "the winner picks last";

    // With 16 riders the field takes slots 2 to 17 in a row. The worst, robot 34, sits at 10 with
    // 33 and 32 beside it, and the winner is at 2.
    after_win(15, lineup);
    std::set<int> middle;
    for (int j = 2; j <= 17; j++)
        middle.insert(j);
    EXPECT_EQ(occupied(lineup), middle);
    EXPECT_EQ(lineup[10], LINEUP_ROSTER_NUMBER + 34);
    EXPECT_EQ(lineup[9], LINEUP_ROSTER_NUMBER + 33);
    EXPECT_EQ(lineup[11], LINEUP_ROSTER_NUMBER + 32);
    EXPECT_EQ(lineup[2], LINEUP_HUMAN);

    // Both events are already recorded, so no lineup is made.
    s.completed = 2;
    EXPECT_FALSE(series_lineup(s, lineup)) << "nothing left to ride";
}

TEST(SeriesResult, RecordsThePendingEventFromTheStandingsAndSavesIt)
{
    GameDataScope scope(test_scratch_dir("series-data"));
    SeriesList list;
    list.series.push_back(must_read(
        series_text(3, {event("A", "oakbasin", true), event("B", "oakbasin", true), event("C", "oakbasin", true)})));
    Series& s = list.series[0];

    // Practice: nothing pending, nothing recorded.
    std::vector<SeriesFinisher> order = {{"21", false, false}, {"7", true, false}, {"20", false, false},
                                         {"77", false, false}, {"22", false, false}};
    EXPECT_FALSE(series_result_store(&list, order));
    EXPECT_EQ(s.completed, 0);

    // An abandoned race: the player had not finished, so stays last; the
    // robots take their places in live order; a stranger takes none.
    ASSERT_TRUE(series_may_enter(list));
    series_mark_pending(&list);
    EXPECT_FALSE(series_may_enter(list)) << "the same series' event is pending";
    // Live order 21, 20, 22, with the unplaced player last, gives robot 20 place 2, robot 21 place
    // 1, robot 22 place 3 and the player place 4.
    ASSERT_TRUE(series_result_store(&list, order));
    EXPECT_EQ(s.completed, 1);
    EXPECT_EQ(list.pending_series, -1);
    EXPECT_EQ(test_read_file(std::string(user_folder()) + "cup.series_standings"), "2 1 3 4 \n");

    // The player placed (final results, or finished without cutting).
    series_mark_pending(&list);
    order[1].placed = true;
    // Now the player keeps second place in the live order, so the line is 3 1 4 2.
    ASSERT_TRUE(series_result_store(&list, order));
    EXPECT_EQ(test_read_file(std::string(user_folder()) + "cup.series_standings"), "2 1 3 4 \n3 1 4 2 \n");

    // A standings file that can't be written keeps what it held and says
    // why; the result still counts.
    std::string standings = std::string(user_folder()) + "cup.series_standings";
    // A directory where the temporary file would go makes the save fail while the result still
    // advances completed to 3.
    ASSERT_TRUE(std::filesystem::create_directories(standings + ".tmp"));  // the save's way is blocked
    series_mark_pending(&list);
    std::string message;
    ASSERT_TRUE(series_result_store(&list, order, &message));
    EXPECT_EQ(s.completed, 3);
    EXPECT_EQ(message, "Can't save the standings \"cup.series_standings\": Is a directory");
    EXPECT_EQ(test_read_file(standings), "2 1 3 4 \n3 1 4 2 \n");
    std::filesystem::remove(standings + ".tmp");

    // A pending mark for an event already recorded is dropped.
    series_reset_points(&list);
    series_mark_pending(&list);
    // Reset leaves the mark on event 0. Setting completed to 1 makes that event already recorded,
    // so storing is refused and the mark cleared.
    s.completed = 1;
    EXPECT_FALSE(series_result_store(&list, order));
    EXPECT_EQ(list.pending_series, -1);

    // A field with numbers repeated never places anyone past the last.
    s.completed = 0;
    series_mark_pending(&list);
    // Forty copies of robot 20, all flagged as the player and placed, must still leave every
    // stored position within the four riders, 0 to 3.
    std::vector<SeriesFinisher> crowd(40, SeriesFinisher{"20", true, true});
    ASSERT_TRUE(series_result_store(&list, crowd));
    for (int m = 0; m <= 3; m++)
        EXPECT_LE(s.events[0].positions[m], 3);
}

TEST(SeriesList, LoadsTheSeriesFilesThatReadWithTheirStandings)
{
    std::string data = test_scratch_dir("series-list");
    test_write_file(data + "b.series", series_text(1, {event("One", "oakbasin", true)}, "Bravo"));
    test_write_file(data + "a.series", series_text(1, {event("One", "oakbasin", true)}, "Alpha"));
    test_write_file(data + "bad.series", series_text(1, {event("One", "elsewhere", true)}, "Bad"));
    GameDataScope scope(data);
    // Only b.series gets a standings line: the player (slot 1 with one robot) won its only event.
    test_write_file(std::string(user_folder()) + "b.series_standings", "2 1 \n");
    data_paths_reset();
    SeriesList list;
    // Loading clears a leftover pending mark back to -1.
    list.pending_series = 0;
    series_list_load(&list, data_file_names(), tracks, 0);
    ASSERT_EQ(list.series.size(), 2u);
    EXPECT_EQ(list.problems, std::vector<std::string>{"Series 'bad.series' left out: no track named 'elsewhere'"});
    // a.series comes first. bad.series is left out with a message naming the unknown track.
    EXPECT_EQ(list.series[0].title, "Alpha");
    EXPECT_EQ(list.series[0].completed, 0);
    EXPECT_EQ(list.series[1].completed, 1);
    EXPECT_EQ(list.series[1].events[0].round_ranks[1], 0);
    EXPECT_EQ(list.pending_series, -1);
}
