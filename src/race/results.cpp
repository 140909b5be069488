/*
 * Builds the plain-text results table for a race whose results are final and writes it to the user
 * folder. results_text returns "" unless the results are final and the rider in the first final
 * standing has finished. Otherwise it emits a header line, a column header, one summary row per
 * finished rider in final-standings order, and then each of those riders' gate times in the same
 * order. results_write writes only non-empty text.
 */
#include "race/results.h"

#include "files/stream.h"

#include <cstdarg>
#include <cstdio>

namespace {

void append(std::string* out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

void append(std::string* out, const char* fmt, ...)
{
    // vsnprintf cuts each formatted piece to 511 characters plus the terminator, so longer output
    // from one call is truncated.
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    *out += line;
}

float ticks_seconds(int ticks)
{
    return float(ticks) * float(TICK_SECONDS);
}

// One finished rider's line of the table.
void rider_line(std::string* out, const TimingView* v, const RiderLabels& labels, const Standing& st)
{
    const RaceProgress* r = v->riders[st.slot];
    // Total time runs from the race's start tick to st.last_tick, converted to seconds before
    // splitting.
    TimeParts total = time_parts(ticks_seconds(st.last_tick - v->race->start_tick));
    float best_seconds;
    int best = best_lap(v->course, v->race, r, &best_seconds);
    TimeParts b = time_parts(best_seconds);
    // The Laps column is derived from the rider's count of gates passed through course_laps_for,
    // not read from a stored lap number.
    append(out, "%4s | %12s | %4d | %3d:%02d.%03d | ", labels.number[st.slot].c_str(), labels.bike[st.slot].c_str(),
           course_laps_for(v->course, st.gates_passed), total.minutes, total.seconds, total.millis);
    append(out, "%4d | %3d:%02d.%03d\r\n", best, b.minutes, b.seconds, b.millis);
}

// Every position the rider passed, a lap to a line: seconds since the
// start, or -1 for a skipped gate.
void gate_lines(std::string* out, const TimingView* v, int slot)
{
    const RaceProgress* r = v->riders[slot];
    const GateCourse* c = v->course;
    append(out, "\r\n%d\r\n", r->gates_passed);
    for (int p = 0; p < r->gates_passed; p++) {
        int t = gate_time(r, p);
        if (t == -1)
            append(out, "%8d", -1);
        else
            append(out, "%8.3f", double(ticks_seconds(t - v->race->start_tick)));
        // A lap ends after position p when p + 1 gates give a different lap count than p gates.
        // The last passed gate also ends its line, so every rider's block ends with "\r\n".
        bool lap_ends = course_laps_for(c, p + 1) != course_laps_for(c, p);
        *out += lap_ends || p + 1 == r->gates_passed ? "\r\n" : " ";
    }
}

}  // namespace

TimeParts time_parts(float seconds)
{
    // Example: 125.4567 s gives ms 125456, so 2 minutes, 125 - 120 = 5 seconds and 456 millis. A
    // negative time gives parts that are negative or zero.
    int ms = int(seconds * 1000.0f);
    TimeParts t;
    t.minutes = ms / 60000;
    t.seconds = ms / 1000 - t.minutes * 60;
    t.millis = ms % 1000;
    return t;
}

std::string results_text(TimingView* v, const RiderLabels& labels, const char* track, long date)
{
    const RaceTiming* race = v->race;
    // The winner check uses only the first final standing; later standings are filtered one by one
    // in the loops below.
    if (!race->results_final || race->final_count == 0 || !rider_finished(v, race->final_standings[0].slot))
        return "";
    std::string out;
    // The time limit is printed in seconds with two decimals, and the Laps field carries
    // extra_laps.
    append(&out, "Time=%.2f|Laps=%d|Track=", double(ticks_seconds(race->time_limit)), race->extra_laps);
    out += track;
    append(&out, "|Date=%ld\r\n", date);
    append(&out, "%4s | %12s | %4s | %10s | %4s | %10s\r\n", "No.", "Bike", "Laps", "Total Time", "BLap",
           "Best Time");
    for (int i = 0; i < race->final_count; i++)
        if (rider_finished(v, race->final_standings[i].slot))
            rider_line(&out, v, labels, race->final_standings[i]);
    // A second pass, so all gate blocks follow the whole table.
    for (int i = 0; i < race->final_count; i++)
        if (rider_finished(v, race->final_standings[i].slot))
            gate_lines(&out, v, race->final_standings[i].slot);
    return out;
}

bool results_write(TimingView* v, const RiderLabels& labels, const char* track, long date, std::string* error)
{
    std::string text = results_text(v, labels, track, date);
    // An empty text skips the write and returns false without touching *error.
    return !text.empty() && user_file_replace("@results.txt", text, error);
}
