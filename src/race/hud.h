// What the race HUD shows, as strings and numbers: the viewed rider's pit
// board, the riders about to lap him, the track map's dots, the opening
// title, the timing board and the statistics lines. Nothing here draws;
// render/hud_draw.h puts a HudFrame on the screen.
#pragma once
#include "race/results.h"

#include <string>
#include <vector>

// The time-trial laps the pit board shows in practice, fed by the
// time-trial lap cycle; seconds, 0 while there is none.
struct PracticeLaps {
    float last = 0;  // the lap just ridden
    float best = 0;  // the fastest lap of this run
};

// "%d:%02d.%d": minutes, seconds and tenths of int(seconds * 1000).
std::string hud_time_tenths(float seconds);
// "%d:%02d.%03d": minutes, seconds and milliseconds.
std::string hud_time_millis(float seconds);

// The pit board of one rider; a line is "" when it is not shown.
struct PitBoard {
    std::string number;  // the rider number
    std::string place;   // "P%d" in practice, else "L%d P%d" (lap being ridden, position)
    std::string gap;     // "%+.1f " seconds to the rider ahead (the leader: to the second)
    std::string last;    // "Last - %d:%02d.%d " when the last lap's time is above 0
    std::string best;    // "Best - %d:%02d.%d" when the best lap's time is above 0
};

// The board of the rider in slot; practice is null outside a time trial.
PitBoard hud_pit_board(const TimingView* view, const RiderLabels& labels, int slot, const PracticeLaps* practice);

// The gap in seconds from the rider in slot to the rider ahead of it in
// the standings (the leader: to the second), at the last gate position
// both have passed: the other's time minus the own time. 0 when either
// time is below one tick or the rider races alone.
float hud_gap_seconds(const TimingView* view, int slot);

// The riders a lap or more ahead who are closing on the rider in slot from
// behind: the other's last gate within 3 s after the own rider passed the
// same gate, a whole number of laps earlier, at most 15 s ago. " %s " per
// rider number, in standings order; "" when there is none.
std::string hud_lapping_riders(const TimingView* view, const RiderLabels& labels, int slot);

// "%d laps" (no time limit), "%d minutes" (no laps), else
// "%d minutes + %d laps"; minutes rounded from the limit in ticks.
std::string hud_race_length(int time_limit, int laps);

// The opening title, fading out over the race clock's third second.
struct OpeningTitle {
    float alpha = 0;     // 0: not shown
    std::string title;   // the series event's name, else the track's title
    std::string length;  // the race length under a track title; "" under an event name
};
// event_name is the points-series event being raised ("" for none).
OpeningTitle hud_opening_title(const RaceTiming* race, const std::string& track_title, const std::string& event_name);

// One row of the timing board.
struct TimingBoardRow {
    int slot;
    bool viewed;            // drawn white; the others light grey
    std::string number;     // "%3s"
    std::string lap;        // "L%d" laps completed (after penalties)
    std::string gap;        // "%7.3f" seconds behind the rider ahead (0 for the winner)
    std::string best_time;  // "%d:%02d.%03d"
    std::string best_lap;   // "(%d)"
};

// The timing board, shown once the leader has finished.
struct TimingBoard {
    bool shown = false;
    std::string title;                  // "Final Results" or "Unofficial Results"
    std::vector<TimingBoardRow> rows;   // finished riders in standings order
    std::string total_time;             // "Total Race Time: ..." once final, else ""
    std::vector<std::string> penalties; // one red line per penalised rider, once final
};
TimingBoard hud_timing_board(TimingView* view, const RiderLabels& labels, int viewed_slot);

// The line for a rider the cut-track penalty hit: "%3s penalized ", then
// "%d %s " with the laps lost ("lap" or "laps"), then
// "%.2f seconds for cutting track". "" when the standing carries no penalty.
std::string hud_penalty_line(const std::string& number, const Standing& final_standing);

// The track map's rider dots: (u, v) = (x, z) / extent.
enum MapDotKind { MAP_DOT_OTHER, MAP_DOT_LEADER, MAP_DOT_VIEWED };
struct MapDot {
    int slot;
    float u, v;
    MapDotKind kind;
    float alpha;  // 0.25 for a finished rider, else 1
};
// Where each slot's bike is (present false for an empty slot).
struct MapPlace {
    bool present = false;
    double x = 0, z = 0;
};
// Dots in drawing order: the others, then the leader, then the viewed
// rider on top.
std::vector<MapDot> hud_map_dots(TimingView* view, const MapPlace places[MAX_RACE_SLOTS], double extent,
                                 int viewed_slot);

// The tachometer needle's turn from straight up, degrees clockwise:
// (rpm * 0.000046875 - 0.375) * 360 (0 rpm at -135, 16000 at +135).
float hud_needle_degrees(double rpm);

// The shifter atlas cell of a gear (0 = first): column and row of the
// 3 x 3 atlas, in reading order from the top left.
void hud_shifter_cell(int gear, int* column, int* row);

// Frames drawn in the last whole second of real time.
struct FpsCounter {
    double second_start = 0;  // real-clock time the current second began
    int frames = 0;           // frames drawn since then
    int shown = 0;            // the count of the last complete second
};
// Counts a frame at real-clock time now; returns the frames per second to show.
int fps_counter_frame(FpsCounter* counter, double now);

// The connection as the "Ping" line shows it; the connection step fills it.
struct PingInfo {
    bool shown = false;  // connected and given a slot by the server
    int ping_ms = 0;
    int offset_ms = 0;
};

// Which statistics lines are asked for (command line and configuration).
struct StatsOptions {
    bool fps = false, time = false, ping = false, render = false;
};

// The statistics lines in order: "FPS - %d", "Time - %d:%02d.%d " (race
// time from the start, not below 0), "Ping - %dms (%dms offset)" when
// connected, then the render lines given (already formatted).
std::vector<std::string> hud_stats_lines(const StatsOptions& options, int fps, const RaceTiming* race,
                                         const PingInfo& ping, const std::vector<std::string>& render_lines);
