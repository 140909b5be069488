// kestrum-sim: headless races for benchmarks and racing-line training.
// Runs a race session on a track without a window or GL, as fast as the
// machine allows, and prints each rider's race and what it cost.
#include "sim_options.h"
#include "sim_net.h"
#include "sim_report.h"
#include "sim_series.h"
#include "sim_sound.h"

#include "core/session.h"
#include "core/workers.h"
#include "files/config.h"
#include "files/stream.h"
#include "physics/bike.h"
#include "physics/bike_model.h"
#include "physics/chassis.h"
#include "platform/clock.h"
#include "track/track.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// The mode of a rider the robot controller drives, "-" for any other.
const char* robot_mode_of(const Session& s, int slot)
{
    const Rider& r = s.riders[slot];
    // A rider reports a robot mode only when its driver is the robot, its lines have a nonzero
    // personality and the session's follow path has no points; while that path has any points,
    // every rider shows "-".
    bool robot = r.driver == DRIVER_ROBOT && r.lines.personality != 0 && s.follow_path.points.empty();
    return robot ? robot_mode_name(r.robot.mode) : "-";
}

void trace_line(const Session& s, int slot)
{
    const Bike* b = s.riders[slot].bike;
    // An empty slot has no bike, so tracing it prints nothing at all, not even the newline.
    if (!b)
        return;
    const dReal* p = dBodyGetPosition(b->body[BODY_FRAME]);
    const dReal* v = dBodyGetLinearVel(b->body[BODY_FRAME]);
    const dReal* r = dBodyGetRotation(b->body[BODY_FRAME]);
    // Speed is the horizontal speed, the hypot of the frame's x and z velocity, so climbs and
    // drops don't count. The up and nose figures are single entries of the frame's rotation
    // matrix, and the clock is converted from ticks to seconds. A wheel shows F or R only while
    // its depth is above zero.
    std::printf("t %5.1f slot %d at %7.1f %6.1f %7.1f speed %5.1f up %5.2f gear %d gates %d steer %5.2f "
                "throttle %4.2f rpm %5.0f crash %4.1f wheels %c%c nose %5.2f roll %5.2f objects %03x mode %s capture %d stalled %.1f point %d",
                s.race.timing.clock / double(TICKS_PER_SECOND), slot, p[0], p[1], p[2], std::hypot(v[0], v[2]), r[5],
                bike_gear(b), s.riders[slot].progress.gates_passed, b->controls.steer, b->controls.throttle,
                bike_rpm(b), b->crash_timer,
                b->wheel[0].depth > 0 ? 'F' : '-', b->wheel[1].depth > 0 ? 'R' : '-', -r[6], body_roll(b->body[BODY_FRAME]),
                b->object_touch_parts, robot_mode_of(s, slot), s.riders[slot].robot.capture,
                s.riders[slot].robot.figures.stall_ticks / double(TICKS_PER_SECOND), s.riders[slot].robot.point_index);
    const auto& buf = s.riders[slot].lines.buffer;
    // A negative point index becomes a huge size_t, so the bounds check below skips it just as it
    // skips one past the end of the buffer.
    size_t i = size_t(s.riders[slot].robot.point_index);
    if (i < buf.size())
        std::printf(" next at %.1f %.1f", buf[i].x, buf[i].z);
    std::printf("\n");
}

// User and system time this process has used: unlike wall time it does
// not grow when other programs share the machine.
double cpu_seconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // Seconds and microseconds of user and system time are summed separately, then joined: 2 s
    // 400000 us user plus 0 s 100000 us system gives 2.5.
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + 1e-6 * double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

// The simulated-time cap: two minutes a lap, or the time limit plus ten
// minutes for the laps after it.
int default_cap_seconds(const SimOptions& o)
{
    // Example: --minutes 5 --laps 2 gives 300 + 600 + 240 = 1140 simulated seconds; --laps 3 alone
    // gives 3 * 120 + 60 = 420.
    if (o.minutes > 0)
        return o.minutes * 60 + 600 + o.laps * 120;
    return o.laps * 120 + 60;
}

// Every rider of a demo, each whole second: where its frame is and the
// gates it has passed.
void print_positions(const Session& s)
{
    // Every slot is visited and the empty ones skipped, so slot numbers in the output keep gaps
    // where a slot has no bike.
    for (int j = 0; j < SLOT_COUNT; j++) {
        const Bike* b = s.riders[j].bike;
        if (!b)
            continue;
        const dReal* p = dBodyGetPosition(b->body[BODY_FRAME]);
        // Integer division of the clock gives whole seconds.
        std::printf("t %4d slot %2d no %-3s at %9.3f %8.3f %9.3f gates %d\n", s.race.timing.clock / TICKS_PER_SECOND,
                    j, b->number, p[0], p[1], p[2], s.riders[j].progress.gates_passed);
    }
}

// --play: the demo watched on its own until its records run out.
int play_demo(const SimOptions& o, Session& s)
{
    SessionParams params;
    params.playback = true;
    params.demo = o.play;
    params.laps = 10;
    // A start that succeeds but does not leave the race in playback counts as a failure too.
    if (!session_start(&s, params) || !s.race.playback) {
        std::fprintf(stderr, "kestrum-sim: can't play demo '%s'\n", o.play.c_str());
        // The session is ended even after a failed start, before returning.
        session_end(&s);
        return 1;
    }
    // Without --seconds, playback is capped at four hours of simulated time.
    int cap = (o.max_seconds > 0 ? o.max_seconds : 4 * 3600) * TICKS_PER_SECOND;
    for (int ticks = 0; ticks < cap; ticks++) {
        simulation_tick(&s);
        bool playing = false;
        // Playback counts as over once no rider with a bike has any sound gain left; the loop ends
        // on the first tick where that holds.
        for (const Rider& r : s.riders)
            playing = playing || (r.bike && r.sound.gain > 0);
        if (!playing)
            break;
        // Positions are keyed on the race clock, so they come out at each whole second of the
        // race.
        if (s.race.timing.clock % TICKS_PER_SECOND == 0)
            print_positions(s);
    }
    std::printf("standings");
    // The standings are printed as slot numbers in standing order.
    for (int i = 0; i < s.race.timing.standings_count; i++)
        std::printf(" %d", s.race.timing.standings[i].slot);
    std::printf("\n");
    session_end(&s);
    return 0;
}

// --bench: the same robot race with 1, 10 and 40 riders, each for the
// simulated seconds asked (60 by default), one figure a line so that a
// script can compare two builds. The real-time factor is simulated seconds
// per wall second: with more than one thread the CPU time says less.
int bench(const SimOptions& o, Workers* workers)
{
    const int fields[] = {1, 10, 40};
    int seconds = o.max_seconds > 0 ? o.max_seconds : 60;
    for (int riders : fields) {
        // Each field gets a fresh session, so nothing from one field's race carries into the next.
        auto session = std::make_unique<Session>();
        Session& s = *session;
        s.settings.track = o.track;
        s.workers = workers;
        // A negative seed means none was given, and the session keeps its own.
        if (o.seed >= 0)
            s.settings.seed = o.seed;
        SessionParams params;
        for (int j = 0; j < riders; j++)
            params.lineup[size_t(j)] = LINEUP_ROBOT;
        params.laps = o.laps;
        params.skill = o.skill;
        if (!session_start(&s, params)) {
            std::fprintf(stderr, "kestrum-sim: can't load track '%s'\n", o.track.c_str());
            return 1;
        }
        int ticks = 0, cap = seconds * TICKS_PER_SECOND;
        double t0 = clock_seconds(clock_now());
        // A race whose results become final before the cap runs fewer ticks; the rates below
        // divide by the ticks actually run.
        while (ticks < cap && !s.race.timing.results_final) {
            simulation_tick(&s);
            ticks++;
        }
        double wall = clock_seconds(clock_now()) - t0;
        session_end(&s);
        double simulated = ticks / double(TICKS_PER_SECOND);
        // Example: 60 simulated seconds in 12 wall seconds prints 5.00. A zero wall time prints 0
        // instead of dividing.
        std::printf("realtime_factor_%d %.2f\n", riders, wall > 0 ? simulated / wall : 0.0);
        std::printf("us_per_tick_%d %.1f\n", riders, ticks > 0 ? 1e6 * wall / ticks : 0.0);
        std::fflush(stdout);
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // The peak resident size covers the whole process, so one figure follows all three fields.
    std::printf("peak_rss_kb %ld\n", ru.ru_maxrss);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    SimOptions o;
    // A bad command line prints the usage and exits with status 2; other failures exit with 1.
    if (!sim_options_parse(argc, argv, &o)) {
        sim_usage();
        return 2;
    }
    std::string data = data_paths_use(o.data);
    config_reset_defaults();
    // The physics world is set up before any mode runs, and each mode below closes it on its way
    // out.
    if (!physics_world_init()) {
        std::fprintf(stderr, "kestrum-sim: the physics library is not usable\n");
        return 1;
    }
    // hardware_concurrency may report 0 when unknown; the worker count then falls back to one.
    int cores = int(std::thread::hardware_concurrency());
    // The deleter calls workers_stop on every return from main, the early ones included.
    std::unique_ptr<Workers, void (*)(Workers*)> workers(
        workers_start(o.threads > 0 ? o.threads : (cores > 0 ? cores : 1)), workers_stop);
    // The modes are tried in order: bench, series, then connect, each returning before the single
    // race is set up. Bench uses only some of the options, and series does not get the workers.
    if (o.bench) {
        int status = bench(o, workers.get());
        physics_world_close();
        return status;
    }
    if (!o.series.empty()) {
        int status = sim_series_run(o);
        physics_world_close();
        return status;
    }
    if (!o.connect.empty()) {
        // Connecting needs the track catalogue, which no other mode builds here.
        if (!track_catalogue_build()) {
            std::fprintf(stderr, "kestrum-sim: No tracks found in %s\n", data.c_str());
            return 1;
        }
        int status = sim_net_run(o);
        physics_world_close();
        return status;
    }
    // The catalogue would quietly ride another bike for an unknown name.
    if (!o.bike.empty() && !bike_model_find(bike_name_map(o.bike.c_str()))) {
        std::fprintf(stderr, "kestrum-sim: no bike named '%s'\n", o.bike.c_str());
        return 1;
    }
    auto session = std::make_unique<Session>();
    Session& s = *session;
    s.settings.track = o.track;
    s.settings.learn = o.learn;
    s.settings.practice = o.practice;
    // The follow driver is a session setting; the robot driver is what the lineup below gives when
    // it is off.
    s.settings.follow_course = o.driver == SIM_DRIVER_FOLLOW;
    s.settings.robot_bike = o.bike;
    s.workers = workers.get();
    if (o.seed >= 0)
        s.settings.seed = o.seed;
    // Playback reuses this session with the settings above already applied, and ignores the race
    // options that follow.
    if (!o.play.empty()) {
        int status = play_demo(o, s);
        physics_world_close();
        return status;
    }
    SessionParams params;
    // Only the first o.riders gates are filled with robots.
    for (int j = 0; j < o.riders; j++)
        params.lineup[size_t(j)] = LINEUP_ROBOT;
    params.record = !o.record.empty();
    params.record_file = o.record;
    // With no --minutes this is zero ticks.
    params.time_limit = o.minutes * 60 * TICKS_PER_SECOND;
    params.laps = o.laps;
    params.skill = o.skill;
    SimRun run;
    run.options = o;
    SimSound sound;
    // Sound is opened before the session starts, and a failure ends the run with status 1.
    if (o.sound && !sim_sound_open(&sound, &s, o.record_audio, o.trace_slot))
        return 1;
    // t0 is taken before the session starts, so the setup time includes loading the track.
    double t0 = clock_seconds(clock_now());
    if (!session_start(&s, params)) {
        std::fprintf(stderr, "kestrum-sim: can't load track '%s' from %s\n", o.track.c_str(), data.c_str());
        return 1;
    }
    // Every requested rider must have a bike once the session has started.
    for (int j = 0; j < o.riders; j++)
        if (!s.riders[j].bike) {
            std::fprintf(stderr, "kestrum-sim: can't make the bike for gate %d\n", j + 1);
            session_end(&s);
            return 1;
        }
    if (params.record && !s.race.recording) {
        std::fprintf(stderr, "kestrum-sim: can't write demo '%s'\n", o.record.c_str());
        session_end(&s);
        return 1;
    }
    for (int j = 0; j < o.riders; j++)
        s.riders[j].follower.speed_limit = sim_pace_of(o, j);
    // The wall and CPU clocks restart after setup, so the race figures measure only the tick loop.
    double t1 = clock_seconds(clock_now());
    double cpu1 = cpu_seconds();
    // This is only a warning: the race still runs until the cap.
    if (o.driver == SIM_DRIVER_FOLLOW && s.follow_path.points.empty())
        std::fprintf(stderr, "kestrum-sim: track '%s' has no course line; the riders stand\n", o.track.c_str());

    int cap = (o.max_seconds > 0 ? o.max_seconds : default_cap_seconds(o)) * TICKS_PER_SECOND;
    while (run.ticks < cap && !s.race.timing.results_final) {
        simulation_tick(&s);
        run.ticks++;
        // Observation and sound take each tick's state before the next tick changes it.
        sim_run_observe(&run, s);
        sim_sound_tick(&sound, &s, run.ticks);
        // Tracing is keyed on ticks run, while positions are keyed on the race clock.
        if (o.trace && run.ticks % TICKS_PER_SECOND == 0)
            trace_line(s, o.trace_slot);
        if (o.positions && s.race.timing.clock % TICKS_PER_SECOND == 0)
            print_positions(s);
    }
    double t2 = clock_seconds(clock_now());
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    run.setup_seconds = t1 - t0;
    run.wall_seconds = t2 - t1;
    run.cpu_seconds = cpu_seconds() - cpu1;
    run.peak_rss_kb = ru.ru_maxrss;
    // The state hash is taken before the session ends, while the riders are still there.
    run.state_hash = session_state_hash(&s);
    run.sound_frames = sound.frames;
    run.sound_cpu_seconds = sound.cpu_seconds;
    for (const Rider& r : s.riders)
        run.sound_riders += r.sound.voice != nullptr;
    if (o.json)
        sim_report_json(run, s, stdout);
    else
        sim_report_text(run, s, stdout);
    session_end(&s);
    sim_sound_close(&sound, &s);
    physics_world_close();
    return 0;
}
