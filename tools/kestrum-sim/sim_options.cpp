/*
 * Turns the command line into a SimOptions and prints the usage text. Each argument is matched
 * exactly against the known options, and an option that takes a value uses the next argument,
 * which is skipped over afterwards. Numbers go through a strict range check, while text options
 * take the value as given. After the loop, checks that span options reject record with play and a
 * race with neither laps nor minutes, and adjust the laps for timed races.
 */
#include "sim_options.h"

#include "core/session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The value is accepted only if the whole string is a base-10 number within lo..hi: "12x" fails on
// its leftover character, and "0" fails when lo is 1. strtoll skips leading whitespace, so " 5"
// passes. An overflowing value clamps to LLONG_MAX and then fails the hi bound. *out is left alone
// on failure.
bool integer(const char* v, long long lo, long long hi, long long* out)
{
    if (!v || !*v)
        return false;
    char* end = nullptr;
    long long n = std::strtoll(v, &end, 10);
    if (*end || n < lo || n > hi)
        return false;
    *out = n;
    return true;
}

}  // namespace

// The usage text goes to standard error, keeping standard output for results.
void sim_usage()
{
    std::fprintf(stderr,
                 "usage: kestrum-sim [--track NAME] [--riders N] [--bike NAME] [--laps N] [--minutes M]\n"
                 "                   [--seconds S] [--seed N] [--driver follow|robot]\n"
                 "                   [--skill novice|amateur|expert] [--practice] [--learn] [--pace V]\n"
                 "                   [--pace-step D]\n"
                 "                   [--json] [--trace] [--trace-slot N] [--data DIR]\n"
                 "                   [--record FILE | --play FILE] [--positions]\n"
                 "                   [--sound] [--record-audio FILE] [--threads N]\n"
                 "                   [--connect HOST[:PORT] [--password TEXT] [--fake-lag MS]\n"
                 "                    [--fake-loss PERCENT] [--time-scale K]]\n"
                 "       kestrum-sim --bench [--track NAME] [--seconds S] [--threads N] [--seed N]\n"
                 "       kestrum-sim --series NAME [--events N] [--seconds S] [--seed N] [--data DIR]\n"
                 "  Runs a headless race of N riders (1..40, default 8) on a track (default\n"
                 "  oakbasin) as fast as the machine allows and prints each rider's laps,\n"
                 "  lap times, crashes and missed gates, the standings and what it cost.\n"
                 "  --laps N       race of N laps (default 3); with --minutes, laps after the time\n"
                 "  --minutes M    race of M minutes plus the --laps given (default none)\n"
                 "  --seconds S    stop after S simulated seconds even if the race goes on\n"
                 "                 (default: 120 s a lap or the time limit plus 10 minutes)\n"
                 "  --bike NAME    every rider rides this catalogue bike (default: the roster's)\n"
                 "  --seed N       the session's random seed (default: the first session's)\n"
                 "  --driver D     follow: riders ride the course centre line (default);\n"
                 "                 robot: the robot controller on the skill's racing lines\n"
                 "  --skill S      whose racing lines: novice (default), amateur or expert\n"
                 "  --practice     every robot explores the lines least tried\n"
                 "  --learn        the laps ridden teach the skill's racing lines, which are\n"
                 "                 saved to the user folder after the race\n"
                 "  --pace V       the course followers' top speed in ft/s (default 40)\n"
                 "  --pace-step D  each later rider follows D ft/s slower (a finishing order\n"
                 "                 known beforehand; default 0)\n"
                 "  --json         one JSON object on standard output instead of the summary\n"
                 "  --trace        slot 0's state once a simulated second\n"
                 "  --trace-slot N the same for slot N\n"
                 "  --data DIR     the data folder (default: game/ beside this program)\n"
                 "  --record FILE  record the race as a demo into FILE\n"
                 "  --play FILE    replay the demo FILE instead of racing, printing where every\n"
                 "                 rider is at each whole second; the race options are ignored\n"
                 "  --positions    print every rider's place each whole second as --play does\n"
                 "  --sound        every rider's engine sound synthesised at 60 frames a\n"
                 "                 second, heard from behind the traced rider; reports its cost\n"
                 "  --record-audio FILE  with --sound, the mixed sound as the game records it\n"
                 "                 (8-bit stereo at 88320 Hz)\n"
                 "  --series NAME  runs the points series NAME (its file name or title): its\n"
                 "                 next events, a robot riding in the player's place, each\n"
                 "                 result recorded in the standings file in the user folder,\n"
                 "                 then prints the series table; --seconds caps each event\n"
                 "  --events N     runs only the next N events of the series\n"
                 "  --connect HOST[:PORT]  every rider joins this race server as a client of\n"
                 "                 its own and races the server's race (port 19800 unless given)\n"
                 "  --password T   the server's password\n"
                 "  --fake-lag MS, --fake-loss P  each client's datagrams wait MS ms (up to\n"
                 "                 1000) and P in a hundred are lost\n"
                 "  --time-scale K the race runs K times faster than the wall clock (for tests;\n"
                 "                 the server must run at the same scale)\n"
                 "  --threads N    threads the physics may use (default: one a core); the\n"
                 "                 race comes out the same with any count\n"
                 "  --bench        races 1, 10 and 40 robots for S simulated seconds each\n"
                 "                 (default 60) and prints one figure a line: real-time\n"
                 "                 factors, microseconds a tick, peak memory\n");
}

bool sim_options_parse(int argc, char** argv, SimOptions* o)
{
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        // v is the next argument, or null when a does not have one.
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        long long n = 0;
        // Each flag that stands alone must clear takes_value, or the argument after it would be
        // skipped unread.
        bool takes_value = true;
        bool ok = true;
        // Text options need a non-empty value. Without one, none of the branches match and the
        // argument falls to the last branch, so a trailing --track is reported as a bad option
        // rather than a bad value.
        if (!std::strcmp(a, "--track") && v && *v) {
            o->track = v;
        } else if (!std::strcmp(a, "--data") && v && *v) {
            o->data = v;
        } else if (!std::strcmp(a, "--record") && v && *v) {
            o->record = v;
        } else if (!std::strcmp(a, "--play") && v && *v) {
            o->play = v;
        } else if (!std::strcmp(a, "--record-audio") && v && *v) {
            o->record_audio = v;
            o->sound = true;
        } else if (!std::strcmp(a, "--series") && v && *v) {
            o->series = v;
        } else if (!std::strcmp(a, "--events")) {
            // The field is written even when the check fails; that does no harm, since parsing
            // then stops with false.
            ok = integer(v, 1, 1000, &n);
            o->events = int(n);
        } else if (!std::strcmp(a, "--threads")) {
            ok = integer(v, 1, 64, &n);
            o->threads = int(n);
        } else if (!std::strcmp(a, "--bench")) {
            o->bench = true;
            takes_value = false;
        } else if (!std::strcmp(a, "--bike") && v && *v) {
            o->bike = v;
        } else if (!std::strcmp(a, "--riders")) {
            // The rider count is limited to the number of slots the session has.
            ok = integer(v, 1, SLOT_COUNT, &n);
            o->riders = int(n);
        } else if (!std::strcmp(a, "--laps")) {
            // laps_given records that --laps was given, even as 0, which the check after the loop
            // depends on.
            ok = integer(v, 0, 100, &n);
            o->laps = int(n);
            o->laps_given = true;
        } else if (!std::strcmp(a, "--minutes")) {
            ok = integer(v, 1, 120, &n);
            o->minutes = int(n);
        } else if (!std::strcmp(a, "--seconds")) {
            ok = integer(v, 1, 4 * 3600, &n);
            o->max_seconds = int(n);
        } else if (!std::strcmp(a, "--trace-slot")) {
            // Choosing a slot to trace also turns tracing on.
            ok = integer(v, 0, SLOT_COUNT - 1, &n);
            o->trace_slot = int(n);
            o->trace = true;
        } else if (!std::strcmp(a, "--seed")) {
            // Any value from 0 to 0xffffffff is accepted as a seed.
            ok = integer(v, 0, 0xffffffffll, &n);
            o->seed = n;
        } else if (!std::strcmp(a, "--driver") && v) {
            if (!std::strcmp(v, "follow"))
                o->driver = SIM_DRIVER_FOLLOW;
            else if (!std::strcmp(v, "robot"))
                o->driver = SIM_DRIVER_ROBOT;
            else
                ok = false;
        } else if (!std::strcmp(a, "--skill") && v) {
            // The skill stored is the index of the matching name: novice 0, amateur 1, expert 2.
            static const char* names[] = {"novice", "amateur", "expert"};
            ok = false;
            for (int k = 0; k < 3; k++)
                if (!std::strcmp(v, names[k])) {
                    o->skill = k;
                    ok = true;
                }
        } else if (!std::strcmp(a, "--pace")) {
            // The pace is taken only as a whole number and stored as a double, so "40.5" is
            // rejected.
            ok = integer(v, 10, 120, &n);
            o->pace = double(n);
        } else if (!std::strcmp(a, "--pace-step")) {
            ok = integer(v, 0, 10, &n);
            o->pace_step = double(n);
        } else if (!std::strcmp(a, "--practice")) {
            o->practice = true;
            takes_value = false;
        } else if (!std::strcmp(a, "--learn")) {
            o->learn = true;
            takes_value = false;
        } else if (!std::strcmp(a, "--sound")) {
            o->sound = true;
            takes_value = false;
        } else if (!std::strcmp(a, "--json")) {
            o->json = true;
            takes_value = false;
        } else if (!std::strcmp(a, "--positions")) {
            o->positions = true;
            takes_value = false;
        } else if (!std::strcmp(a, "--trace")) {
            o->trace = true;
            takes_value = false;
        } else if (!std::strcmp(a, "--connect") && v && *v) {
            o->connect = v;
        } else if (!std::strcmp(a, "--password") && v) {
            o->password = v;
        } else if (!std::strcmp(a, "--fake-lag")) {
            // Lag is accepted from 0 to 100000 ms here.
            ok = integer(v, 0, 100000, &n);
            o->fake_lag_ms = double(n);
        } else if (!std::strcmp(a, "--fake-loss")) {
            ok = integer(v, 0, 100, &n);
            o->fake_loss = int(n);
        } else if (!std::strcmp(a, "--time-scale")) {
            // The time scale is a whole number from 1 to 64.
            ok = integer(v, 1, 64, &n);
            o->time_scale = double(n);
        } else if (!std::strcmp(a, "--follow")) {
            o->driver = SIM_DRIVER_FOLLOW;  // the older spelling
            takes_value = false;
        } else {
            std::fprintf(stderr, "kestrum-sim: bad option '%s'\n", a);
            return false;
        }
        if (!ok) {
            // A missing value is printed as empty quotes.
            std::fprintf(stderr, "kestrum-sim: bad value for %s: '%s'\n", a, v ? v : "");
            return false;
        }
        // When --password is the last argument, this step moves i to argc and the loop ends.
        if (takes_value)
            i++;
    }
    // Recording and playing a demo at once are refused.
    if (!o->record.empty() && !o->play.empty()) {
        std::fprintf(stderr, "kestrum-sim: --record and --play can't go together\n");
        return false;
    }
    // Given on its own, --laps 0 fails here, since such a race could never end.
    if (o->minutes == 0 && o->laps == 0) {
        std::fprintf(stderr, "kestrum-sim: a race needs --laps of 1 or more, or --minutes\n");
        return false;
    }
    // A timed race drops the default laps unless --laps was given: --minutes 5 alone runs a pure
    // 5-minute race, while --minutes 5 --laps 1 adds one lap after the time.
    if (o->minutes > 0 && !o->laps_given)
        o->laps = 0;
    return true;
}
