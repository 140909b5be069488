// kestrum-server: the race server. Listens on UDP, runs one race after
// another on a rotation of tracks and keeps going until SIGINT or SIGTERM.
// Every join, leave, race start and result is a line on standard output.
#include "files/config.h"
#include "files/stream.h"
#include "net/server.h"
#include "platform/clock.h"
#include "track/track.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

// Set only by on_signal. Being volatile sig_atomic_t, it can be written in the handler and read by
// the main loop at the start of each round.
volatile sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

void usage(FILE* f)
{
    std::fprintf(f,
                 "usage: kestrum-server [--port N] [--bind ADDRESS] [--track NAME]... [--laps N] [--minutes M]\n"
                 "                      [--password TEXT] [--max-clients N] [--no-arcade] [--lobby SECONDS]\n"
                 "                      [--results SECONDS] [--idle SECONDS] [--grace SECONDS] [--data FOLDER]\n"
                 "                      [--time-scale K]\n"
                 "  --time-scale K runs the race clock, the pauses and the timeouts K times faster\n"
                 "  than the wall clock (for tests, with clients at the same scale).\n");
}

// Fails on empty text, trailing characters, strtol overflow (errno) and values outside lo..hi. For
// example, "80x" stops at 'x' and fails, and "70000" for a port fails the range check.
bool parse_int(const char* text, int lo, int hi, int* out)
{
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end || v < lo || v > hi)
        return false;
    *out = (int)v;
    return true;
}

// The negated range test also rejects NaN. An overflowing value comes back infinite and fails the
// range check, so errno is not needed here.
bool parse_seconds(const char* text, double lo, double hi, double* out)
{
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (end == text || *end || !(v >= lo && v <= hi))
        return false;
    *out = v;
    return true;
}

// Fills the configuration; false with a message on standard error.
bool parse_options(int argc, char** argv, ServerConfig* c, std::string* data, double* time_scale)
{
    // Takes both "--opt=value" and "--opt value". The inline split applies only to words that
    // begin with "--".
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string value;
        size_t eq = a.find('=');
        bool has_inline = a.compare(0, 2, "--") == 0 && eq != std::string::npos;
        if (has_inline) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
        }
        // Returns the inline value if there is one. Otherwise it consumes the next argument, or
        // gives nullptr at the end of argv, which bad() reports as "(none)".
        auto need = [&]() -> const char* {
            if (has_inline)
                return value.c_str();
            if (i + 1 >= argc)
                return nullptr;
            return argv[++i];
        };
        const char* v = nullptr;
        // Reports the option as typed, after any '=' is cut off, together with the value it was
        // given.
        auto bad = [&](const char* what) {
            std::fprintf(stderr, "kestrum-server: bad value for %s: %s\n", a.c_str(), v ? v : "(none)");
            (void)what;
            return false;
        };
        // Exits at once, whatever options came before it.
        if (a == "--help" || a == "-h") {
            usage(stdout);
            std::exit(0);
        } else if (a == "--no-arcade") {
            c->no_arcade = true;
        } else if (a == "--port") {
            if (!(v = need()) || !parse_int(v, 1, 65535, &c->port))
                return bad("port");
        } else if (a == "--bind") {
            // Resolved with port 0 because only the address is kept; the port comes from --port.
            NetAddress addr;
            if (!(v = need()) || !net_resolve(NetTarget{v, 0}, &addr))
                return bad("bind");
            c->bind_ip = addr.ip;
        } else if (a == "--track") {
            // Each --track appends, so repeating it builds the rotation in command-line order. An
            // empty name is refused.
            if (!(v = need()) || !*v)
                return bad("track");
            c->tracks.push_back(v);
        } else if (a == "--laps") {
            if (!(v = need()) || !parse_int(v, 0, 1000, &c->laps))
                return bad("laps");
        } else if (a == "--minutes") {
            if (!(v = need()) || !parse_int(v, 0, 600, &c->minutes))
                return bad("minutes");
        } else if (a == "--password") {
            if (!(v = need()))
                return bad("password");
            c->password = v;
        } else if (a == "--max-clients") {
            if (!(v = need()) || !parse_int(v, 1, NET_SLOTS, &c->max_clients))
                return bad("max-clients");
        } else if (a == "--lobby") {
            // Lobby times of 6 to 600 seconds are accepted. --lobby 30 sets lineup_close_seconds
            // to 20. Without --lobby, both values keep their config defaults.
            if (!(v = need()) || !parse_seconds(v, 6, 600, &c->lobby_seconds))
                return bad("lobby");
            // The line-up stays open for the first third; the rest is the
            // riders' time to set the race up.
            c->lineup_close_seconds = c->lobby_seconds * 2 / 3;
        } else if (a == "--results") {
            if (!(v = need()) || !parse_seconds(v, 0, 600, &c->results_seconds))
                return bad("results");
        } else if (a == "--grace") {
            if (!(v = need()) || !parse_seconds(v, 0, 3600, &c->finish_grace_seconds))
                return bad("grace");
        } else if (a == "--idle") {
            if (!(v = need()) || !parse_seconds(v, 2, 3600, &c->idle_seconds))
                return bad("idle");
        } else if (a == "--time-scale") {
            // A whole number from 1 to 64, even though time_scale is a double.
            int k = 1;
            if (!(v = need()) || !parse_int(v, 1, 64, &k))
                return bad("time-scale");
            *time_scale = k;
        } else if (a == "--data") {
            if (!(v = need()))
                return bad("data");
            *data = v;
        } else {
            // Prints the whole argument, including any "=value".
            std::fprintf(stderr, "kestrum-server: unknown option '%s'\n", argv[i]);
            usage(stderr);
            return false;
        }
    }
    // Checked after all options are read, so --laps and --minutes can come in any order.
    if (c->laps == 0 && c->minutes == 0) {
        std::fprintf(stderr, "kestrum-server: a race needs laps or minutes\n");
        return false;
    }
    if (c->tracks.empty())
        c->tracks.push_back("oakbasin");
    return true;
}

}  // namespace

// Bad options exit with 2, and track or socket failures exit with 1. Each return path deletes the
// heap-allocated Server.
int main(int argc, char** argv)
{
    Server* s = new Server();
    std::string data;
    double scale = 1;
    if (!parse_options(argc, argv, &s->config, &data, &scale)) {
        delete s;
        return 2;
    }
    data = data_paths_use(data);
    config_reset_defaults();
    if (!track_catalogue_build()) {
        std::fprintf(stderr, "kestrum-server: No tracks found in %s\n", data.c_str());
        delete s;
        return 1;
    }
    std::string error;
    if (!server_open(s, &error)) {
        std::fprintf(stderr, "kestrum-server: %s\n", error.c_str());
        delete s;
        return 1;
    }
    // The handler only sets g_stop. A signal that arrives during poll ends the wait early, and the
    // loop condition then sees the flag.
    struct sigaction sa{};
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // With SIGPIPE ignored, writing to a closed pipe returns an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);

    // Builds " a b" from --track a --track b, which fills the "tracks:%s" slot in the log line.
    std::string rotation;
    for (const std::string& t : s->config.tracks)
        rotation += " " + t;
    // The temporary string behind the minutes clause lives until the end of the full expression,
    // so its c_str() is valid for the whole call.
    server_log(s, "kestrum-server listening on UDP port %d; tracks:%s; %d laps%s%s; up to %d riders%s",
               s->config.port, rotation.c_str(), s->config.laps,
               s->config.minutes ? (" after " + std::to_string(s->config.minutes) + " minutes").c_str() : "",
               s->config.password.empty() ? "" : "; password set", s->config.max_clients,
               s->config.no_arcade ? "; no arcade physics" : "");

    // Each track of the rotation is read now, so a broken one shows at
    // once, and its hash is logged: clients must hold the same bytes.
    for (const std::string& t : s->config.tracks) {
        // A track that fails to load is only logged; the server keeps running with the rotation
        // unchanged.
        if (const ServerTrack* f = server_track_facts(s, t))
            server_log(s, "track %s hash %s", t.c_str(), track_hash_hex(f->hash).c_str());
        else
            server_log(s, "can't load track '%s'", t.c_str());
    }

    // The server's clock: wall seconds, or K of them per wall second.
    const double wall_start = clock_seconds(clock_now());
    // Offset by 1, so the first reading is 1 rather than 0. At scale 4, two wall seconds later it
    // reads 9.
    auto server_clock = [&]() { return (clock_seconds(clock_now()) - wall_start) * scale + 1; };
    s->now = server_clock();
    // 7.8125 ms of server time per tick.
    const double tick = 1.0 / 128;
    double next_tick = server_clock();
    while (!g_stop) {
        // Used only to size the wait; s->now is read again after poll.
        double now = server_clock();
        // Idle servers wake ten times a second, racing ones every tick.
        double step = server_client_count(s) > 0 ? tick : 0.1;
        // Rounded up: a wait cut to 0 ms would spin through the last
        // millisecond before every tick.
        int wait_ms = (int)std::ceil(std::max(0.0, (next_tick - now) * 1000 / scale));
        // The wait converts server time back to wall milliseconds. 7.8 ms of server time left
        // gives 8 ms at scale 1, and 1.95 rounded up to 2 ms at scale 4.
        pollfd p{s->socket.fd, POLLIN, 0};
        poll(&p, 1, wait_ms);
        s->now = server_clock();
        // A flood cannot hold the clock back: at most this many datagrams a round.
        server_read_socket(s, 4096);
        // At most one tick per round. The step was chosen before the wait, from the client count
        // at that moment.
        if (s->now >= next_tick) {
            server_tick(s);
            // Adding to next_tick, rather than setting it from now, keeps ticks at a steady rate
            // even when a round wakes late.
            next_tick += step;
            // For example, if next_tick is 10 but now is 12.5 after a stall, the server does not
            // run 320 catch-up ticks; it jumps ahead to 12.5 + step.
            if (next_tick < s->now - 1)  // after a stall, carry on from now
                next_tick = s->now + step;
        }
    }
    // Refreshed so that shutdown works from the current time and not the last tick's.
    s->now = server_clock();
    server_shutdown(s);
    server_log(s, "kestrum-server stopped: %lld datagrams in, %lld out, %lld ignored, %lld over budget",
               s->stats.datagrams_in, s->stats.datagrams_out, s->stats.ignored, s->guard.dropped);
    // Closed only after shutdown and the final log line, both of which still use the server.
    server_close(s);
    delete s;
    return 0;
}
