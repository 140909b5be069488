// Demos in a race session: recording the session's riders every tick,
// playing a demo's riders back, seeking in playback, naming the recorded
// demo, and the time trial's ghost laps (the last lap recorded, the fastest
// kept and ridden again by a ghost).
#pragma once
#include <string>

struct Session;

// The file a time trial on a track records its laps into, and the one its
// fastest lap is kept in ("@<track>/lastlap.rqdemo", "@<track>/fastlap.rqdemo").
std::string demo_last_lap_file(const std::string& track);
std::string demo_fast_lap_file(const std::string& track);

// Opens the recording (the last-lap file in a time trial, else `name` or
// "@demos/default.rqdemo") and writes the header with one entry per recorded
// slot. Nothing is recorded when the file cannot be opened.
void demo_record_start(Session* s, const char* name = nullptr);

// Once per tick after the clock advances: one record per recorded slot.
void demo_record_tick(Session* s);

// Closes the recording; a name given by "namedemo" is taken now (the
// message list hears where the demo went when the name was taken).
void demo_record_stop(Session* s);

// Opens a demo for playback: the name given, else the fastest-lap file in a
// time trial, else "@demos/default.rqdemo". False (nothing plays) for a
// missing file or a bad header.
bool demo_play_open(Session* s, const char* name);
void demo_play_close(Session* s);

// Once per tick after the recording: the next record of each playback
// rider. A rider whose records have run out stays where it is, silent.
void demo_play_tick(Session* s);

// At set-up: the playback riders posed from the demo's first tick, which
// the first tick then reads again.
void demo_play_first_tick(Session* s);

// Rewind (seconds < 0) or skip in a demo watched on its own: the file is
// positioned at the target tick and the race's gates and standings are
// taken back on a rewind; with accurate set, a skip runs the ticks instead.
// Nothing happens while recording, in a race against the demo, or when the
// file cannot be positioned (a compressed demo).
void demo_seek(Session* s, double seconds, bool accurate);

// The "namedemo" console command; returns its answer for the message list.
std::string demo_rename(Session* s, const char* args);

// The time trial's lap-line work, once a tick after playback: when the
// player completes a lap its time becomes the last lap (and the best when
// faster), the lap is kept as the fastest when it was, and the fastest is
// ridden again by ghosts from the lap line; a ghost's clean lap counts for
// the best lap too. laps0 and laps1 are slot 0's and slot 1's laps
// completed before the tick.
void demo_trial_tick(Session* s, int laps0, int laps1);
