// Demo files: a text header naming the race length, the track and the
// riders, then one state record per recorded rider per tick. This module
// reads and writes the files; the session drives recording and playback.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Stream;

constexpr int DEMO_LINE_MAX = 1024;       // longest header line read, "\n" included
constexpr int DEMO_MAX_RIDERS = 4096;     // a header asking for more is refused
constexpr int DEMO_DEFAULT_START_TICK = 1792;  // 14 s, for headers without one
extern const char* const DEMO_DEFAULT_FILE;    // "@demos/default.rqdemo"

// Who rides one recorded slot. Texture names are "" for the bike's own.
struct DemoRider {
    std::string bike;
    std::string body, graphics, wheels, head;
    std::string number;  // at most 3 characters when read
};

struct DemoHeader {
    int version = 5;      // 4 or 5: the record size follows from it
    int time_limit = 0;   // ticks, 0 for a race by laps
    int extra_laps = 0;
    int start_tick = DEMO_DEFAULT_START_TICK;
    std::string track;    // the track folder
    std::vector<DemoRider> riders;  // one per recorded slot, slot order
};

// Writes the header line, the track line and the rider entries.
void demo_header_write(Stream* s, const DemoHeader& h);

// Reads a header. False for a first line that is not "RQ" with a version
// of 4 or 5 and at least two more numbers, a rider count outside 0..4096,
// or any line that is missing or does not end in "\n". On success the
// stream stands at the first record.
bool demo_header_read(Stream* s, DemoHeader* h);

// Bike names of the 2008 models as older demos wrote them ("crf250"),
// mapped to the catalogue's ("crf250(2008)"); other names unchanged.
std::string demo_bike_name(const std::string& name);

struct DemoPlayback;
struct DemoRecording;
void demo_playback_close(DemoPlayback* p);
bool demo_recording_close(DemoRecording* r, std::string* saved_as, std::string* error);

// A demo open for reading (closed when the record goes).
struct DemoPlayback {
    Stream* file = nullptr;  // null when no demo is playing
    std::string name;        // as opened
    DemoHeader header;
    long data_start = 0;     // byte offset of the first record
    int record_size = 0;     // 26 or 39, by the header's version
    DemoPlayback() = default;
    DemoPlayback(const DemoPlayback&) = delete;
    DemoPlayback& operator=(const DemoPlayback&) = delete;
    ~DemoPlayback() { demo_playback_close(this); }
};

// Opens a demo and reads its header; false (nothing open) when the file is
// missing or its header is bad.
bool demo_playback_open(DemoPlayback* p, const char* name);

// The next record into out (record_size bytes); false once the data ends
// (a record cut short counts as missing).
bool demo_playback_read(DemoPlayback* p, uint8_t* out);

// Positions the file at the first record of a tick (0 = the first tick
// recorded). False, leaving the position, for a compressed file or a tick
// beyond the data.
bool demo_playback_seek(DemoPlayback* p, long tick);

// A demo being written (closed, and renamed, when the record goes).
struct DemoRecording {
    Stream* file = nullptr;    // null when not recording
    std::string name;          // the file written
    int riders = 0;            // records per tick
    std::string pending_name;  // "@demos/<name>.rqdemo" to move the file to at the end, or ""
    DemoRecording() = default;
    DemoRecording(const DemoRecording&) = delete;
    DemoRecording& operator=(const DemoRecording&) = delete;
    ~DemoRecording() { demo_recording_close(this, nullptr, nullptr); }
};

// Opens a temporary file beside the demo ("<name>.tmp") and writes the
// header; false (nothing recorded) when it cannot be opened. The demo of
// that name stays as it was until the recording is closed.
bool demo_recording_open(DemoRecording* r, const char* name, const DemoHeader& h);

// One tick of records (riders x 39 bytes); the file is flushed.
void demo_recording_write(DemoRecording* r, const uint8_t* records);

// Closes the recording: once everything is on the disk it replaces the
// demo of its name. When that fails (a full disk) the old demo stays, the
// recording is dropped and the result is false with the reason in *error
// (may be null). With a pending name the demo is then moved there; an
// existing demo of that name is never replaced: the first free
// "<name>-2.rqdemo", "-3", ... is taken. *saved_as (may be null) gets the
// name moved to, or "" when nothing was moved.
bool demo_recording_close(DemoRecording* r, std::string* saved_as, std::string* error);

// The console's "namedemo" arguments: while recording (and not in a time
// trial) the first word, with ".rqdemo" added unless it ends so, becomes
// the pending name. Returns the answer: "Demo name updated", "Name too
// long", "Not currently recording a demo", or "Bad demo name" for an empty
// name or one that would leave the demos folder or hide the file.
std::string demo_recording_rename(DemoRecording* r, bool time_trial, const char* args);

// Copies a file byte for byte into a temporary file beside the target and
// renames it over the target once written and flushed; the old target
// stays whole when anything fails (*error, may be null, gets the reason of
// a failed write). Names as for streams ("@" = user folder for the target).
bool demo_copy_file(const char* from, const char* to, std::string* error = nullptr);

// Whether a stream can be opened on the name for reading.
bool demo_file_exists(const char* name);

// The demos of the data and user folders: every data file under "demos/"
// ending in ".rqdemo", as its path ("demos/x.rqdemo") and display name
// ("x"), in name order.
struct DemoEntry {
    std::string path, label;
};
std::vector<DemoEntry> demo_catalogue();
