/*
 * Turns the race timing state into the HUD's text and numbers without drawing anything. Gaps
 * compare two riders at the last gate position both have passed: common_times walks back from that
 * position, and standing_time uses the standing's last tick, which includes any penalty, only at
 * its final position. Lapping detection uses same_gate_earlier to find where the own rider passed
 * the other rider's latest gate a whole number of laps before. The pit board, timing board and
 * stats lines combine these helpers with the time formatters, and the map dots are sorted so that
 * the leader and the viewed rider are drawn last.
 */
#include "race/hud.h"

#include "core/text_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

float ticks_seconds(int ticks)
{
    return float(ticks) * float(TICK_SECONDS);
}

// The index of a slot in the live standings, or -1.
int standing_index(const RaceTiming* race, int slot)
{
    // A linear search of the live standings, not the final ones.
    for (int i = 0; i < race->standings_count; i++)
        if (race->standings[i].slot == slot)
            return i;
    return -1;
}

// A standing's time at a position it passed: its last gate tick (with any
// penalty) at its last counted position, else the gate time.
int standing_time(const TimingView* v, const Standing& st, int position)
{
    // Only the last counted position uses last_tick, so a penalty shows in the latest gap but not
    // in earlier gate times.
    if (position == st.gates_passed - 1)
        return st.last_tick;
    return gate_time(v->riders[st.slot], position);
}

// Both riders' times at the last gate position both have passed (their
// last gate times when they passed as many gates), stepping back over
// gates either skipped. False when there is none.
bool common_times(const TimingView* v, const Standing& a, const Standing& b, int* ta, int* tb)
{
    // Starts at the lower rider's last position. For example, with 5 and 7 gates passed it starts
    // at position 4 and steps down while either time is negative.
    for (int p = std::min(a.gates_passed, b.gates_passed) - 1; p >= 0; p--) {
        *ta = standing_time(v, a, p);
        *tb = standing_time(v, b, p);
        if (*ta >= 0 && *tb >= 0)
            return true;
    }
    return false;
}

// The own rider's pass of the gate the other rider passed last, the
// fewest whole laps earlier that the own rider has reached; -1 when there
// is none.
int same_gate_earlier(const GateCourse* c, int other_position, int own_gates)
{
    int n = c->normal_count;
    // k is the ceiling of (other_position - own_gates + 1) / n, with at least one lap. For
    // example, n 10, other_position 25 and own_gates 8 give k 2 and p 5, a position the own rider
    // has passed.
    int k = std::max(1, (other_position - own_gates + 1 + n - 1) / n);
    int p = other_position - k * n;
    // The gate at p must be the same physical gate; otherwise there is no matching pass.
    if (p < 0 || course_gate_at(c, p) != course_gate_at(c, other_position))
        return -1;
    return p;
}

}  // namespace

std::string hud_time_tenths(float seconds)
{
    TimeParts t = time_parts(seconds);
    // Tenths are milliseconds divided by 100 and truncated, so 1.99 s shows as "0:01.9".
    return text_printf("%d:%02d.%d", t.minutes, t.seconds, t.millis / 100);
}

std::string hud_time_millis(float seconds)
{
    TimeParts t = time_parts(seconds);
    return text_printf("%d:%02d.%03d", t.minutes, t.seconds, t.millis);
}

float hud_gap_seconds(const TimingView* v, int slot)
{
    const RaceTiming* race = v->race;
    int i = standing_index(race, slot);
    if (i < 0 || race->standings_count < 2)
        return 0;
    // The leader is compared with second place and every other rider with the one just ahead.
    // Because the result is other minus own, it is positive for the leader and usually negative
    // for the rest.
    int other = i == 0 ? 1 : i - 1;
    int own_time, other_time;
    if (!common_times(v, race->standings[i], race->standings[other], &own_time, &other_time))
        return 0;
    // A time of 0 or below means no recorded pass, so no gap is shown.
    if (own_time < 1 || other_time < 1)
        return 0;
    return ticks_seconds(other_time - own_time);
}

PitBoard hud_pit_board(const TimingView* v, const RiderLabels& labels, int slot, const PracticeLaps* practice)
{
    PitBoard b;
    const RaceProgress* r = v->riders[slot];
    if (!r)
        return b;
    const GateCourse* c = v->course;
    b.number = labels.number[slot];
    // A rider missing from the standings gets place 0, because the index is -1.
    int place = standing_index(v->race, slot) + 1;
    if (practice)
        b.place = text_printf("P%d", place);
    else
        b.place = text_printf("L%d P%d", laps_completed(c, r) + 1, place);
    b.gap = text_printf("%+.1f ", double(hud_gap_seconds(v, slot)));
    float last = 0, best = 0;
    if (practice) {
        last = practice->last;
        best = practice->best;
    } else {
        // The last lap is shown only from the second completed lap on.
        if (laps_completed(c, r) >= 2)
            last = lap_time(c, v->race, r, -1);
        best_lap(c, v->race, r, &best);
    }
    if (last > 0)
        b.last = "Last - " + hud_time_tenths(last) + " ";
    if (best > 0)
        b.best = "Best - " + hud_time_tenths(best);
    return b;
}

std::string hud_lapping_riders(const TimingView* v, const RiderLabels& labels, int slot)
{
    const GateCourse* c = v->course;
    const RaceTiming* race = v->race;
    const RaceProgress* own = v->riders[slot];
    std::string out;
    // The own rider must have passed the opening gates, and the course must have laps, before
    // lapping can be judged.
    if (!own || c->normal_count <= 0 || own->gates_passed < c->first_count)
        return out;
    // Only riders ahead in the standings are examined; the loop stops at the own slot.
    for (int i = 0; i < race->standings_count && race->standings[i].slot != slot; i++) {
        int other_slot = race->standings[i].slot;
        const RaceProgress* other = v->riders[other_slot];
        if (!other || other->gates_passed <= own->gates_passed)
            continue;
        int q = other->gates_passed - 1;
        int other_time = gate_time(other, q);
        int p = same_gate_earlier(c, q, own->gates_passed);
        int own_time = gate_time(own, p);
        if (other_time < 0 || p < 0 || own_time < 0)
            continue;
        // Closing means the other rider reached that gate 0 to 3 s after the own rider did. Recent
        // means the own pass was at most 15 s ago, so older matches are ignored.
        bool closing = other_time >= own_time && other_time - own_time <= 3 * TICKS_PER_SECOND;
        bool recent = race->clock - own_time <= 15 * TICKS_PER_SECOND;
        if (closing && recent)
            out += " " + labels.number[other_slot] + " ";
    }
    return out;
}

std::string hud_race_length(int time_limit, int laps)
{
    // Rounded to the nearest minute, with halves rounding up.
    int minutes = int(std::floor(ticks_seconds(time_limit) / 60.0 + 0.5));
    if (time_limit <= 0)
        return text_printf("%d laps", laps);
    if (laps <= 0)
        return text_printf("%d minutes", minutes);
    return text_printf("%d minutes + %d laps", minutes, laps);
}

OpeningTitle hud_opening_title(const RaceTiming* race, const std::string& track_title, const std::string& event_name)
{
    OpeningTitle t;
    float seconds = ticks_seconds(race->clock);
    if (seconds >= 3)
        return t;
    // Alpha is 1 until the clock reaches 2 s, then falls linearly to 0 at 3 s; at 2.5 s it is 0.5.
    t.alpha = std::clamp(3 - seconds, 0.0f, 1.0f);
    if (!event_name.empty()) {
        t.title = event_name;
        return t;
    }
    t.title = track_title;
    t.length = hud_race_length(race->time_limit, race->extra_laps);
    return t;
}

std::string hud_penalty_line(const std::string& number, const Standing& st)
{
    if (st.penalty_ticks <= 0 && st.laps_lost <= 0)
        return "";
    std::string line = text_printf("%3s penalized ", number.c_str());
    if (st.laps_lost > 0)
        line += text_printf("%d %s ", st.laps_lost, st.laps_lost == 1 ? "lap" : "laps");
    line += text_printf("%.2f seconds for cutting track", double(ticks_seconds(st.penalty_ticks)));
    return line;
}

TimingBoard hud_timing_board(TimingView* v, const RiderLabels& labels, int viewed_slot)
{
    TimingBoard board;
    const RaceTiming* race = v->race;
    // The board stays hidden until the rider leading the live standings has finished.
    if (race->standings_count == 0 || !rider_finished(v, race->standings[0].slot))
        return board;
    board.shown = true;
    bool final = race->results_final;
    board.title = final ? "Final Results" : "Unofficial Results";
    const Standing* order = final ? race->final_standings : race->standings;
    int count = final ? race->final_count : race->standings_count;
    // Points at the previous row actually shown, so unfinished riders are skipped when gaps are
    // measured and the first row's gap is 0.
    const Standing* ahead = nullptr;
    for (int i = 0; i < count; i++) {
        const Standing& st = order[i];
        if (!rider_finished(v, st.slot))
            continue;
        TimingBoardRow row;
        row.slot = st.slot;
        row.viewed = st.slot == viewed_slot;
        row.number = text_printf("%3s", labels.number[st.slot].c_str());
        row.lap = text_printf("L%d", course_laps_for(v->course, st.gates_passed));
        int own_time, ahead_time;
        float gap = 0;
        if (ahead && common_times(v, st, *ahead, &own_time, &ahead_time))
            gap = ticks_seconds(own_time - ahead_time);
        row.gap = text_printf("%7.3f", double(gap));
        float best;
        int lap = best_lap(v->course, race, v->riders[st.slot], &best);
        row.best_time = hud_time_millis(best);
        row.best_lap = text_printf("(%d)", lap);
        board.rows.push_back(row);
        ahead = &st;
    }
    if (final && count > 0) {
        // Measured from the race start to the winner's last tick, which includes any penalty.
        board.total_time = "Total Race Time: " + hud_time_millis(ticks_seconds(order[0].last_tick - race->start_tick));
        for (int i = 0; i < count; i++) {
            std::string line = hud_penalty_line(labels.number[order[i].slot], order[i]);
            if (!line.empty())
                board.penalties.push_back(line);
        }
    }
    return board;
}

std::vector<MapDot> hud_map_dots(TimingView* v, const MapPlace places[MAX_RACE_SLOTS], double extent, int viewed_slot)
{
    std::vector<MapDot> dots;
    if (extent <= 0)
        return dots;
    const RaceTiming* race = v->race;
    // With empty standings, leader is -1 and matches no slot.
    int leader = race->standings_count > 0 ? race->standings[0].slot : -1;
    MapDot on_top[2];
    int on_top_count = 0;
    // on_top holds at most two dots, because only the viewed slot and the leader's slot go there;
    // a viewed leader counts as viewed, which leaves one.
    for (int slot = 0; slot < MAX_RACE_SLOTS; slot++) {
        if (!places[slot].present)
            continue;
        MapDot d;
        d.slot = slot;
        d.u = float(places[slot].x / extent);
        d.v = float(places[slot].z / extent);
        d.kind = slot == viewed_slot ? MAP_DOT_VIEWED : slot == leader ? MAP_DOT_LEADER : MAP_DOT_OTHER;
        d.alpha = v->riders[slot] && v->riders[slot]->finished ? 0.25f : 1.0f;
        if (d.kind == MAP_DOT_OTHER)
            dots.push_back(d);
        else
            on_top[on_top_count++] = d;
    }
    // The leader under the viewed rider when they differ.
    if (on_top_count == 2 && on_top[0].kind == MAP_DOT_VIEWED)
        std::swap(on_top[0], on_top[1]);
    dots.insert(dots.end(), on_top, on_top + on_top_count);
    return dots;
}

float hud_needle_degrees(double rpm)
{
    // At 8000 rpm the value is (0.375 - 0.375) * 360, which puts the needle straight up.
    return float((rpm * 0.000046875 - 0.375) * 360.0);
}

void hud_shifter_cell(int gear, int* column, int* row)
{
    // Gears outside 0..8 clamp to the nearest cell. For example, gear 4 is column 1, row 1, and
    // gear 12 is column 2, row 2.
    int cell = std::clamp(gear, 0, 8);
    *column = cell % 3;
    *row = cell / 3;
}

int fps_counter_frame(FpsCounter* f, double now)
{
    f->frames++;
    // shown changes only when a full second has passed, so it holds the previous second's count in
    // between; the very first call compares against second_start 0.
    if (now - f->second_start >= 1.0) {
        f->shown = f->frames;
        f->frames = 0;
        f->second_start = now;
    }
    return f->shown;
}

std::vector<std::string> hud_stats_lines(const StatsOptions& o, int fps, const RaceTiming* race, const PingInfo& ping,
                                         const std::vector<std::string>& render_lines)
{
    std::vector<std::string> lines;
    if (o.fps)
        lines.push_back(text_printf("FPS - %d", fps));
    if (o.time)
        lines.push_back("Time - " + hud_time_tenths(ticks_seconds(std::max(race->clock - race->start_tick, 0))) + " ");
    if (o.ping && ping.shown)
        lines.push_back(text_printf("Ping - %dms (%dms offset)", ping.ping_ms, ping.offset_ms));
    if (o.render)
        lines.insert(lines.end(), render_lines.begin(), render_lines.end());
    return lines;
}
