// Points series: championships the player rides against a fixed field of
// roster robots. A ".series" file among the data files lists the events,
// grouped into rounds; the finishing positions of every completed event
// are kept in a standings file in the user folder. This module reads both,
// ranks the riders within each round, builds an event's line-up, records an
// event's result from the race's standings and computes what the series
// screen shows. Starting the event's session is core/series_run's work.
//
// Riders of a series are addressed by a rider index: 0 .. robot count - 1
// are the series' robots in file order, robot count is the player.
#pragma once
#include <string>
#include <vector>

struct Stream;

constexpr int SERIES_MAX_RIDERS = 40;   // robots and the player
constexpr int SERIES_MAX_ROBOTS = 39;
constexpr int SERIES_POINTS = 40;       // entries in each points table

struct SeriesEvent {
    std::string name;
    int track = -1;               // index into the track catalogue the series was read against
    std::string track_name;       // that track's folder name
    int minutes = 0;              // time limit in minutes, >= 0 (0: a race by laps)
    int laps = 0;                 // laps, or laps after the time limit, >= 0
    int finish_points[SERIES_POINTS] = {};  // points for finishing positions 1 .. 40
    int round_points[SERIES_POINTS] = {};   // points for round ranks 1 .. 40; [0] != 0 closes a round
    // Per rider index, the 0-based finishing position, always within
    // 0 .. robot count (valid for completed events).
    int positions[SERIES_MAX_RIDERS] = {};
    // Per rider index, the 0-based rank in the round this event closes,
    // within 0 .. robot count (valid for completed round-closing events).
    int round_ranks[SERIES_MAX_RIDERS] = {};
};

struct Series {
    std::string title;
    std::string file_name;        // the data file it was read from
    std::string standings_name;   // "@" + file_name + "_standings"
    std::vector<SeriesEvent> events;
    int completed = 0;            // events with a recorded result, 0 .. events.size()
    int skill = 2;                // 0 Novice, 1 Amateur, 2 Expert
    int robot_count = 0;          // 0 .. 39
    int robot_numbers[SERIES_MAX_ROBOTS] = {};  // roster numbers, robot_count used
};

// The loaded series and what the screens and the running race share.
struct SeriesList {
    std::vector<Series> series;   // sorted by file name
    int selected = 0;             // the series the player chose (index into series)
    int page = 0;                 // the list screen's page (20 series a page)
    // The event that was entered and whose result is not yet recorded:
    // pending_series indexes series, or -1 when nothing is pending.
    int pending_series = -1;
    int pending_event = -1;
    // The ".series" files left out, each as a message naming the file and
    // what is wrong with it.
    std::vector<std::string> problems;
};

// Reads one series file. False (the series is dropped) when an item is
// missing or does not match, when it has more than 39 robots (or a
// negative count of robots or events) or when an event names a track that
// track_names does not hold. With debug_level >= 1 logs the title and each
// event as it is read.
// *why (may be null) gets the reason a series was dropped.
bool series_read(Stream* in, const std::string& file_name, const std::vector<std::string>& track_names,
                 int debug_level, Series* out, std::string* why = nullptr);

// The standings file's text: one line per completed event, the position + 1
// of every rider index, each followed by a blank.
std::string series_standings_text(const Series& s);

// Reads standings text: one complete line (robot count + 1 numbers) per
// event, at most one per event; the first line with fewer numbers ends
// the reading. A position outside 1 .. robot count + 1 is limited to that
// range. Sets completed and recomputes the round ranks.
void series_standings_parse(Series* s, const std::string& text);

// Reads the series' standings file (none: no completed events).
void series_standings_load(Series* s);

// Writes the standings file through a temporary file renamed over the old
// one; false (the old file kept) with the reason in *error (may be null)
// when it cannot be written.
bool series_standings_save(const Series& s, std::string* error = nullptr);

// Every data file ending in ".series" read against the track catalogue's
// folder names, the ones that load kept with their standings; selection,
// page and pending event reset.
void series_list_load(SeriesList* list, const std::vector<std::string>& data_files,
                      const std::vector<std::string>& track_names, int debug_level);

// Recomputes every round rank from the completed events.
void series_rounds_rank(Series* s);

// The line-up (40 line-up values) of the series' next event: robots as
// 1000 + roster number, the player as Human. False when every event is
// completed.
bool series_lineup(const Series& s, int lineup[SERIES_MAX_RIDERS]);

// The series the player chose, or null when the list is empty.
Series* series_selected(SeriesList* list);

// "Enter Next Event" may start the chosen series' event: not while that
// series already has an event pending.
bool series_may_enter(const SeriesList& list);

// The chosen series' next event becomes pending (after it started).
void series_mark_pending(SeriesList* list);

// "Reset Points": the chosen series has no completed events again; the
// file follows with the next recorded result.
void series_reset_points(SeriesList* list);

// One rider of the race's standings as the series sees it, in standings order.
struct SeriesFinisher {
    std::string number;   // rider number text
    bool player = false;  // ridden by the player
    bool placed = false;  // the player only: takes its place (results final, or finished without cutting)
};

// Records the pending event from the race's standings: every rider index
// starts last; the player takes the next place when placed; every rider
// whose number is a series robot's takes the next place for that robot.
// Then the round ranks are recomputed, the pending mark cleared and the
// standings file written. True when a result was recorded. A standings
// file that cannot be written keeps its old contents and *save_message
// (may be null) gets the line for the message list, otherwise "".
bool series_result_store(SeriesList* list, const std::vector<SeriesFinisher>& standings,
                         std::string* save_message = nullptr);

// What the series screen shows, as text.
struct SeriesTableRow {
    std::string number;               // roster number, or the player's number
    bool player = false;              // drawn in light blue
    std::vector<std::string> cells;   // one per round of the block
    std::string total;
};
struct SeriesTableBlock {
    std::vector<std::string> headers; // "Rd %d" for each round of the block
    std::vector<SeriesTableRow> rows; // by block total, larger first
};
struct SeriesTable {
    std::string heading;              // "Next Event: ..." or "... Final Standings"
    std::vector<SeriesTableBlock> blocks;  // eight rounds each
};
SeriesTable series_table(const Series& s, const std::string& player_number);
