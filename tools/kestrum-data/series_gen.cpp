// The shipped points series: a short novice cup, an amateur championship
// of two-race rounds and an expert series with a full field, over the
// shipped courses.
#include "dataset.h"

#include <string>
#include <vector>

namespace {

// One race of a series as written to the file: its name, the course it runs on, its minutes and
// laps, and whether it closes a round. Only closes_round changes the second points line.
struct EventPlan {
    const char* name;
    const char* track;
    int minutes, laps;
    bool closes_round;
};

// One series file. The roster length is written as the rider count. Each entry of events becomes
// one race block in the order given.
struct SeriesPlan {
    const char* file;
    const char* title;
    const char* skill;
    std::vector<int> robots;  // roster numbers
    std::vector<EventPlan> events;
};

// Points for places 1 .. 40: a long tail, so a whole field scores.
std::string points_line(bool award)
{
    // Places 1 to 20 take these values and places 21 to 40 take 0. With award false, all forty
    // entries are 0.
    static const int top[] = {25, 22, 20, 18, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    std::string line;
    for (int i = 0; i < 40; i++)
        line += data_printf("%d ", award && i < 20 ? top[i] : 0);
    return line + "\n";
}

// Writes the quoted title, then the rider count and skill, then the roster at 13 numbers a line,
// then the event count and one block per event. The 39-rider expert roster fills three full lines.
// The 7-rider novice roster ends on one short line when i + 1 reaches the size.
std::string series_file(const SeriesPlan& p)
{
    std::string t = data_printf("\"%s\"\n%d %s\n", p.title, int(p.robots.size()), p.skill);
    for (size_t i = 0; i < p.robots.size(); i++)
        t += data_printf("%d%s", p.robots[i], (i + 1) % 13 == 0 || i + 1 == p.robots.size() ? "\n" : " ");
    t += data_printf("%d\n", int(p.events.size()));
    for (const EventPlan& e : p.events) {
        t += data_printf("\n\"%s\" %s\n%d %d\n", e.name, e.track, e.minutes, e.laps);
        // Each event gets the awarding line first and then a second line, which stays all zeros
        // unless closes_round is set.
        t += points_line(true);
        t += points_line(e.closes_round);
    }
    return t;
}

// Consecutive roster numbers: numbers(20, 7) yields 20 through 26.
std::vector<int> numbers(int from, int count)
{
    std::vector<int> n;
    for (int i = 0; i < count; i++)
        n.push_back(from + i);
    return n;
}

bool build_series(DataSet& ds)
{
    // The rosters 20-26, 40-50 and 60-98 do not overlap. In the amateur pairs only the second race
    // closes the round.
    std::vector<SeriesPlan> plans = {
        {"novice_cup.series", "Novice Cup", "Novice", numbers(20, 7),
         {{"Oak Basin Opener", "oakbasin", 0, 2, true},
          {"Saltmarsh Sprint", "saltmarsh", 0, 2, true},
          {"Ironworks Finale", "ironworks", 0, 2, true}}},
        {"amateur_championship.series", "Amateur Championship", "Amateur", numbers(40, 11),
         {{"Oak Basin Race 1", "oakbasin", 0, 4, false},
          {"Oak Basin Race 2", "oakbasin", 0, 4, true},
          {"Saltmarsh Race 1", "saltmarsh", 0, 4, false},
          {"Saltmarsh Race 2", "saltmarsh", 0, 4, true},
          {"Ironworks Race 1", "ironworks", 5, 1, false},
          {"Ironworks Race 2", "ironworks", 5, 1, true}}},
        {"expert_series.series", "Expert Series", "Expert", numbers(60, 39),
         {{"Ironworks Heat 1", "ironworks", 0, 3, false},
          {"Ironworks Heat 2", "ironworks", 0, 3, false},
          {"Ironworks Main", "ironworks", 0, 5, true},
          {"Oak Basin Grand Prix", "oakbasin", 10, 2, true},
          {"Saltmarsh Grand Prix", "saltmarsh", 10, 2, true},
          {"Oak Basin Final", "oakbasin", 0, 8, true}}},
    };
    for (const SeriesPlan& p : plans)
        dataset_add(ds, p.file, series_file(p));
    return true;
}

}  // namespace

KESTRUM_DATA_BUILDER("points series", 340, build_series);
