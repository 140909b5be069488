// The console: lines typed on the chat line that begin with "/" or a
// backslash. Each command is a small tool for players and track makers
// (the track's summary file, render statistics, spectating, billboard
// batching, exhaust-pipe tuning, the recorded demo's name, the free
// camera's aim, the field of view); every answer goes to the message list,
// and so to the log.
#pragma once
#include <string>

struct FreeCamera;
struct GateCourse;
struct MessageLog;
struct ReliableQueue;
struct Session;
struct Track;
struct TrackCatalogue;

// What the chat line's commands and chat messages work on; the caller
// fills it for each line.
struct ConsoleTarget {
    Session* session = nullptr;         // the race: track, riders, demo recording; never null
    MessageLog* messages = nullptr;     // answers go here (and to the log); never null
    double real_clock = 0;              // seconds of the real clock now
    int viewed_slot = -1;               // the slot the camera follows, 0..39; -1 none
    FreeCamera* free_camera = nullptr;  // aimed by "camangle"; never null
    ReliableQueue* server = nullptr;    // the connected client's outgoing reliable messages (net_chat_queue); null: not connected
    bool render_stats = false;          // out: "renderstats" asked for the display on and the peaks cleared
};

enum ConsoleResult {
    CONSOLE_RAN,        // a command ran (with or without an effect): the line goes into the history
    CONSOLE_EARLY_END,  // no command matched, or it needs a viewed rider there is none of: the line stays
};

// Runs one command line (its first character is "/" or a backslash).
// The word after it is compared with the commands in a fixed order:
// "savetrackinfo", "renderstats" and "togglespy" must be the whole rest of
// the line, the others ("bbopt", "pipe", "namedemo", "camangle", "fov")
// only begin it, their arguments starting right after the name.
ConsoleResult console_command(ConsoleTarget* t, const char* text);

// The track's summary file "@<name>.trackinfo": folder, title (the
// catalogue's, else the folder), the entries of the first-lap and
// normal-lap gate sequences and the track hash in hex, one "key=value"
// line each. Written to a temporary file that replaces the old one once
// complete; false (the old file untouched) when it cannot be written.
bool console_write_trackinfo(const Track& track, const GateCourse& course, const TrackCatalogue& catalogue);

// The summary file's text.
std::string console_trackinfo_text(const Track& track, const GateCourse& course, const TrackCatalogue& catalogue);
