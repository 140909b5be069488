// The points series in the running game: an event's session started from
// the chosen series, and the pending event's result taken from the race's
// standings (at final results, at the next session's set-up and at
// shutdown).
#pragma once

struct Session;

// Starts the chosen series' next event in the session: its line-up, its
// track (the session's track setting), its race length and the series'
// robot skill, the event's name as the opening title. False when no series
// is chosen, every event is completed or the track fails to load. The
// caller marks the event pending for "Enter Next Event".
bool series_event_start(Session* s, bool record_demo);

// Records the session's pending series event, if any: from the final
// standings when results are final, else from the live standings, where
// the player is placed only when finished without cutting the track.
// True when a result was recorded.
bool series_result_record(Session* s);
