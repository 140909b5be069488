// The results file: the final standings of a race, written once to
// "@results.txt" in the user folder when the results become final, for the
// player and for other tools. Lines end with "\r\n".
#pragma once
#include "race/timing.h"

#include <string>

// What a race shows of each slot besides its timing.
struct RiderLabels {
    std::string number[MAX_RACE_SLOTS];  // rider number text; "" for an empty slot
    std::string bike[MAX_RACE_SLOTS];    // bike model name; "" for an empty slot
};

// A time in seconds split for printing: ms = int(seconds * 1000), cut
// toward zero, then whole minutes, the seconds left and the milliseconds.
struct TimeParts {
    int minutes, seconds, millis;
};
TimeParts time_parts(float seconds);

// The whole results file for a race whose results are final and whose
// winner has finished; "" otherwise (nothing is written then). date is
// the calendar time in seconds since 1970.
std::string results_text(TimingView* view, const RiderLabels& labels, const char* track, long date);

// Writes results_text to "@results.txt" through a temporary file, so a
// failed write leaves the previous file as it was. False when there was
// nothing to write, or when the write failed: then *error (may be null)
// gets the reason.
bool results_write(TimingView* view, const RiderLabels& labels, const char* track, long date,
                   std::string* error = nullptr);
