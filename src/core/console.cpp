/*
 * Runs the chat line's console commands on a ConsoleTarget and writes the track summary file.
 * console_command skips the line's first character, compares the rest with the commands table in
 * order, and calls the first match with the text right after the matched name. Handlers report
 * through message_log_add on the target's log; most return CONSOLE_RAN even when nothing changed,
 * and "pipe" and "camangle" return CONSOLE_EARLY_END when there is no viewed rider with a bike.
 */
#include "core/console.h"

#include "core/cameras.h"
#include "core/demo_session.h"
#include "core/message_log.h"
#include "core/session.h"
#include "files/config.h"
#include "files/stream.h"
#include "physics/bike.h"
#include "sound/pipe_model.h"
#include "track/track.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double DEGREES = M_PI / 180;

void say(ConsoleTarget* t, const char* text)
{
    // The text goes in as the "%s" argument, so a '%' in it is printed and not read as a format.
    message_log_add(t->messages, t->real_clock, "%s", text);
}

// The rider the camera follows, or null.
Rider* viewed_rider(ConsoleTarget* t)
{
    // A slot holding a rider without a bike counts as no rider.
    Rider* r = race_slot(t->session, t->viewed_slot);
    return r && r->bike ? r : nullptr;
}

// Reads up to `count` numbers as "%f %f ..." would: each after optional
// white space, stopping at the first that does not read. A number that is
// not finite does not read either. Returns how many were read.
int read_numbers(const char* text, double* out, int count)
{
    int n = 0;
    for (; n < count; n++) {
        char* end = nullptr;
        // strtod skips leading white space; end equal to text means nothing was read, so " 30 abc"
        // reads one number.
        double v = std::strtod(text, &end);
        if (end == text || !std::isfinite(v))
            break;
        out[n] = v;
        text = end;
    }
    return n;
}

ConsoleResult save_track_info(ConsoleTarget* t, const char*)
{
    Session* s = t->session;
    // With no track or an unnamed one, nothing is written and no message is shown.
    if (!s->have_track || s->track.name.empty())
        return CONSOLE_RAN;
    if (console_write_trackinfo(s->track, s->course, track_catalogue)) {
        std::string line = "Track info saved to " + s->track.name + ".trackinfo";
        say(t, line.c_str());
    }
    return CONSOLE_RAN;
}

ConsoleResult render_stats(ConsoleTarget* t, const char*)
{
    t->render_stats = true;
    return CONSOLE_RAN;
}

ConsoleResult toggle_spy(ConsoleTarget* t, const char*)
{
    // Any nonzero "spy" value turns it off; zero turns it on.
    int spy = config_int("spy") ? 0 : 1;
    config_set_int("spy", spy);
    say(t, spy ? "Spy mode ON" : "Spy mode OFF");
    return CONSOLE_RAN;
}

ConsoleResult billboard_window(ConsoleTarget* t, const char* args)
{
    char* end = nullptr;
    errno = 0;
    // The arguments start right after "bbopt", so "bbopt 40" reads 40 past the space; with no
    // number, only the current value is shown.
    long v = std::strtol(args, &end, 10);
    if (end != args) {
        // long may be wider than int, so the value is limited to the int range before it is
        // stored.
        if (v > INT_MAX)
            v = INT_MAX;
        if (v < INT_MIN)
            v = INT_MIN;
        config_set_int("billboard_optimize_lookahead", int(v));
    }
    message_log_add(t->messages, t->real_clock, "Billboard optimization window is now %d",
                    config_int("billboard_optimize_lookahead"));
    return CONSOLE_RAN;
}

ConsoleResult pipe(ConsoleTarget* t, const char* args)
{
    Rider* r = viewed_rider(t);
    if (!r)
        return CONSOLE_EARLY_END;
    // Fields are frequency-like parameters passed to pipe_statement; the last two are truncated to
    // int there, and two-stroke bikes start from their own first three values.
    double f[5] = {5.0, 0.9182071685791016, -0.85, 0, 15};
    if (bike_two_stroke(r->bike)) {
        f[0] = 1.75;
        f[1] = 0.3;
        f[2] = -0.75;
    }
    // The fields are read as a pipe statement's: from the first that does
    // not read on, the engine type's defaults stand.
    std::string statement = std::string("pipe") + args;
    pipe_statement_scan(statement.c_str(), f);
    pipe_statement(&r->sound.model, f[0], f[1], f[2], int(f[3]), int(f[4]));
    say(t, "Pipe updated");
    return CONSOLE_RAN;
}

ConsoleResult name_demo(ConsoleTarget* t, const char* args)
{
    say(t, demo_rename(t->session, args).c_str());
    return CONSOLE_RAN;
}

ConsoleResult aim_camera(ConsoleTarget* t, const char* args)
{
    if (!viewed_rider(t))
        return CONSOLE_EARLY_END;
    double v[2];
    // "camangle 90 -10" aims at yaw π/2 and pitch -π/18; both numbers are required.
    if (read_numbers(args, v, 2) < 2) {
        say(t, "Usage: camangle <yaw> <pitch>");
        return CONSOLE_RAN;
    }
    FreeCamera* c = t->free_camera;
    c->yaw = v[0] * DEGREES;
    c->pitch = v[1] * DEGREES;
    // Clearing the rates stops the camera from swinging on with its old turn.
    c->yaw_rate = 0;
    c->pitch_rate = 0;
    say(t, "Camera aimed");
    return CONSOLE_RAN;
}

ConsoleResult field_of_view(ConsoleTarget* t, const char* args)
{
    double v;
    if (read_numbers(args, &v, 1) < 1) {
        say(t, "Usage: fov <degrees>");
        return CONSOLE_RAN;
    }
    // The number is stored without a range check.
    config_set_slider("fov", v);
    say(t, "fov set");
    return CONSOLE_RAN;
}

// One console command: its name, how the line must match it, and the handler given the text after
// the name.
struct Command {
    const char* name;
    bool exact;  // the name must be the whole rest of the line
    ConsoleResult (*run)(ConsoleTarget* t, const char* args);
};

// In the order the line is compared with them.
const Command commands[] = {
    {"savetrackinfo", true, save_track_info},
    {"renderstats", true, render_stats},
    {"togglespy", true, toggle_spy},
    {"bbopt", false, billboard_window},
    {"pipe", false, pipe},
    {"namedemo", false, name_demo},
    {"camangle", false, aim_camera},
    {"fov", false, field_of_view},
};

}  // namespace

ConsoleResult console_command(ConsoleTarget* t, const char* text)
{
    // A null or empty line runs nothing.
    if (!text || !*text)
        return CONSOLE_EARLY_END;
    // The first character is skipped without checking it.
    const char* word = text + 1;
    for (const Command& c : commands) {
        size_t n = std::strlen(c.name);
        // Prefix matching means "fov60" runs fov with "60" and "pipes" runs pipe with "s"; exact
        // matching fails on trailing spaces such as "renderstats ".
        bool match = c.exact ? std::strcmp(word, c.name) == 0 : std::strncmp(word, c.name, n) == 0;
        if (match)
            return c.run(t, word + n);
    }
    return CONSOLE_EARLY_END;
}

std::string console_trackinfo_text(const Track& track, const GateCourse& course, const TrackCatalogue& catalogue)
{
    int k = track_find(track.name.c_str(), &catalogue);
    // A track missing from the catalogue is titled by its folder name.
    const std::string& title = k >= 0 ? catalogue.titles[size_t(k)] : track.name;
    std::string text = "dir=" + track.name + "\n";
    text += "longname=" + title + "\n";
    text += "firstlap=" + std::to_string(course.first_count) + "\n";
    text += "normallap=" + std::to_string(course.normal_count) + "\n";
    text += "hash=" + track_hash_hex(track.hash) + "\n";
    return text;
}

bool console_write_trackinfo(const Track& track, const GateCourse& course, const TrackCatalogue& catalogue)
{
    // The name starts with "@" as user_file_replace expects.
    std::string name = "@" + track.name + ".trackinfo";
    return user_file_replace(name.c_str(), console_trackinfo_text(track, course, catalogue));
}
