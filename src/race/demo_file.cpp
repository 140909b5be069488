/*
 * Reads and writes demo files as a line-based text header followed by fixed-size binary records,
 * and manages their lifecycle on disk. demo_playback_open reads the header with demo_header_read
 * and records where the data begins; demo_playback_read then returns one record per call, and
 * demo_playback_seek jumps to any tick. Recording writes the header through a stream that replaces
 * the target only on commit, and appends one tick of records per call. demo_recording_rename only
 * stores pending_name, and demo_recording_close acts on it by moving the committed file to the
 * first free name. The catalogue is built by filtering the data file list.
 */
#include "race/demo_file.h"

#include "files/stream.h"
#include "race/state_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

const char* const DEMO_DEFAULT_FILE = "@demos/default.rqdemo";

namespace {

const char* const SUFFIX = ".rqdemo";

// Exact suffix test; a tail longer than s is a mismatch rather than an out-of-range compare.
bool ends_with(const std::string& s, const char* tail)
{
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// One header line without its "\n"; false when it is missing or cut short.
bool read_line(Stream* s, std::string* out)
{
    // One extra byte leaves room for the terminator. A line longer than DEMO_LINE_MAX has no "\n"
    // in the buffer, so the check below refuses it.
    char buf[DEMO_LINE_MAX + 1];
    if (!stream_gets(s, buf, sizeof buf))
        return false;
    size_t n = std::strlen(buf);
    if (n == 0 || buf[n - 1] != '\n')
        return false;
    out->assign(buf, n - 1);
    return true;
}

// The rider entry's first line: five fields split at "|", the fifth ending
// at any further "|".
void split_rider(const std::string& line, DemoRider* r)
{
    std::string* fields[5] = {&r->bike, &r->body, &r->graphics, &r->wheels, &r->head};
    size_t at = 0;
    // Fields that are never reached keep their default "". For example, "a|b" sets bike to "a",
    // body to "b" and leaves the other three empty. The fifth field stops at the next bar, and
    // anything after it is dropped.
    for (int k = 0; k < 5 && at <= line.size(); k++) {
        size_t bar = line.find('|', at);
        *fields[k] = line.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
        if (bar == std::string::npos)
            break;
        at = bar + 1;
    }
}

// The disk path of an "@" name in the user folder.
std::string user_file(const std::string& name)
{
    const char* folder = user_folder();
    // A leading "@" is stripped and the rest is appended straight to the folder string, so the
    // folder must end in its own separator. A null folder leaves the bare name.
    return std::string(folder ? folder : "") + (name.size() && name[0] == '@' ? name.substr(1) : name);
}

bool user_file_exists(const std::string& name)
{
    struct stat st;
    return stat(user_file(name).c_str(), &st) == 0;
}

}  // namespace

void demo_header_write(Stream* s, const DemoHeader& h)
{
    // The version is zero-padded to two digits, so version 5 is written as "RQ05", which "RQ%d"
    // reads back.
    stream_printf(s, "RQ%02d %d %d %d %d\n", h.version, int(h.riders.size()), h.time_limit, h.extra_laps,
                  h.start_tick);
    stream_printf(s, "%s\n", h.track.c_str());
    for (const DemoRider& r : h.riders)
        stream_printf(s, "%s|%s|%s|%s|%s\n%s\n", r.bike.c_str(), r.body.c_str(), r.graphics.c_str(),
                      r.wheels.c_str(), r.head.c_str(), r.number.c_str());
}

bool demo_header_read(Stream* s, DemoHeader* h)
{
    *h = DemoHeader();
    std::string line;
    if (!read_line(s, &line))
        return false;
    // These defaults stand when sscanf fills fewer than five fields. A four-number line keeps
    // DEMO_DEFAULT_START_TICK as the start tick.
    int version = 0, riders = 0, limit = 0, laps = 0, start = DEMO_DEFAULT_START_TICK;
    int n = std::sscanf(line.c_str(), "RQ%d %d %d %d %d", &version, &riders, &limit, &laps, &start);
    if (n < 3 || (version != 4 && version != 5) || riders < 0 || riders > DEMO_MAX_RIDERS)
        return false;
    h->version = version;
    // Negative limits or lap counts in a file are clamped to 0, which means a race by laps with no
    // extra laps.
    h->time_limit = std::max(limit, 0);
    h->extra_laps = std::max(laps, 0);
    h->start_tick = start;
    if (!read_line(s, &h->track))
        return false;
    for (int i = 0; i < riders; i++) {
        DemoRider r;
        std::string number;
        // Each rider takes two lines, the texture line and then the number line; a missing second
        // line fails the whole header.
        if (!read_line(s, &line) || !read_line(s, &number))
            return false;
        split_rider(line, &r);
        r.number = number.substr(0, 3);
        h->riders.push_back(r);
    }
    return true;
}

std::string demo_bike_name(const std::string& name)
{
    static const char* const old_names[] = {"crf250", "kx250f", "rmz250", "yz250f"};
    for (const char* old : old_names)
        if (name == old)
            return name + "(2008)";
    return name;
}

bool demo_playback_open(DemoPlayback* p, const char* name)
{
    // Any demo already open is closed first, so a failed open leaves nothing playing.
    demo_playback_close(p);
    Stream* s = stream_open(name, "rb");
    if (!s)
        return false;
    if (!demo_header_read(s, &p->header)) {
        stream_close(s);
        // The header is reset so that a failed open leaves no half-read riders behind.
        p->header = DemoHeader();
        return false;
    }
    p->file = s;
    p->name = name;
    // The stream now stands just past the last header line, so every seek is measured from here.
    p->data_start = stream_tell(s);
    p->record_size = state_record_size(p->header.version);
    return true;
}

void demo_playback_close(DemoPlayback* p)
{
    if (p->file)
        stream_close(p->file);
    p->file = nullptr;
}

bool demo_playback_read(DemoPlayback* p, uint8_t* out)
{
    if (!p->file)
        return false;
    return stream_read(p->file, out, size_t(p->record_size)) == size_t(p->record_size);
}

bool demo_playback_seek(DemoPlayback* p, long tick)
{
    if (!p->file || tick < 0)
        return false;
    // Every tick holds one record per rider. For example, 2 riders with 39-byte records give
    // per_tick 78, so tick 10 starts 780 bytes after data_start.
    long per_tick = long(p->header.riders.size()) * p->record_size;
    long before = stream_tell(p->file);
    if (!stream_seek(p->file, p->data_start + tick * per_tick))
        return false;
    // A plain file seeks past its end; a tick with no data is refused too.
    if (per_tick > 0 && stream_peek(p->file) < 0) {
        // The earlier position is restored so the next read still continues where playback was.
        stream_seek(p->file, before);
        return false;
    }
    return true;
}

bool demo_recording_open(DemoRecording* r, const char* name, const DemoHeader& h)
{
    // The recording goes to a temporary file beside the demo and takes the
    // demo's name only when it ends, so a demo from before stays whole
    // until then (and for good when the game is killed mid-race).
    Stream* s = stream_open_replacing(name, nullptr);
    if (!s)
        return false;
    demo_header_write(s, h);
    stream_flush(s);
    r->file = s;
    r->name = name;
    // This count sets how many bytes each demo_recording_write call writes.
    r->riders = int(h.riders.size());
    return true;
}

void demo_recording_write(DemoRecording* r, const uint8_t* records)
{
    if (!r->file)
        return;
    // The size is riders times STATE_RECORD_SIZE, whatever version the header was written with.
    // The flush puts each tick on disk as soon as it is written.
    stream_write(r->file, records, size_t(r->riders) * STATE_RECORD_SIZE);
    stream_flush(r->file);
}

bool demo_recording_close(DemoRecording* r, std::string* saved_as, std::string* error)
{
    // Cleared first, so every early return reports that nothing was moved.
    if (saved_as)
        saved_as->clear();
    if (!r->file)
        return true;
    bool saved = stream_commit(r->file, error);
    // Cleared even when the commit fails, so a second close, such as the destructor's, returns
    // true and does nothing.
    r->file = nullptr;
    if (!saved || r->pending_name.empty()) {
        r->pending_name.clear();
        return saved;
    }
    // A demo already there keeps its name; this one takes the next free one.
    std::string target = r->pending_name;
    // pending_name always ends in SUFFIX, because demo_recording_rename adds it, so cutting the
    // suffix length leaves the stem.
    std::string stem = target.substr(0, target.size() - std::strlen(SUFFIX));
    // If "@demos/a.rqdemo" exists, the next name tried is "@demos/a-2.rqdemo", then "-3", stopping
    // at "-999". If every name is taken, nothing is moved, saved_as stays "" and the result is
    // still true.
    for (int k = 2; user_file_exists(target) && k < 1000; k++)
        target = stem + "-" + std::to_string(k) + SUFFIX;
    if (!user_file_exists(target) && file_rename(r->name.c_str(), target.c_str()) && saved_as)
        *saved_as = target;
    r->pending_name.clear();
    return true;
}

std::string demo_recording_rename(DemoRecording* r, bool time_trial, const char* args)
{
    if (time_trial || !r->file)
        return "Not currently recording a demo";
    const char* p = args ? args : "";
    while (*p == ' ' || *p == '\t')
        p++;
    // Only the first word counts; anything after whitespace is ignored.
    size_t n = std::strcspn(p, " \t\r\n");
    std::string name(p, n);
    if (name.size() + 8 > DEMO_LINE_MAX)
        return "Name too long";
    // The demo stays in the demos folder under a name that can be listed.
    if (name.empty() || name[0] == '.' || name.find_first_of("/\\") != std::string::npos)
        return "Bad demo name";
    if (!ends_with(name, SUFFIX))
        name += SUFFIX;
    r->pending_name = "@demos/" + name;
    return "Demo name updated";
}

bool demo_copy_file(const char* from, const char* to, std::string* error)
{
    Stream* in = stream_open(from, "rb");
    if (!in)
        return false;
    Stream* out = stream_open_replacing(to, error);
    if (!out) {
        stream_close(in);
        return false;
    }
    char block[1024];
    size_t n;
    // The loop runs until a read returns 0, whether from end of file or from an error.
    while ((n = stream_read(in, block, sizeof block)) > 0)
        stream_write(out, block, n);
    // The input is closed before the commit, whether or not the commit succeeds.
    stream_close(in);
    return stream_commit(out, error);
}

bool demo_file_exists(const char* name)
{
    Stream* s = stream_open(name, "rb");
    if (!s)
        return false;
    stream_close(s);
    return true;
}

std::vector<DemoEntry> demo_catalogue()
{
    std::vector<DemoEntry> out;
    for (const std::string& name : data_file_names()) {
        // Only paths directly starting with "demos/" are kept; the order is whatever
        // data_file_names returns.
        if (name.compare(0, 6, "demos/") != 0 || !ends_with(name, SUFFIX))
            continue;
        // The label drops every folder and the suffix, so "demos/sub/x.rqdemo" is listed as "x".
        std::string file = name.substr(name.rfind('/') + 1);
        out.push_back(DemoEntry{name, file.substr(0, file.size() - std::strlen(SUFFIX))});
    }
    return out;
}
