#include "core/demo_session.h"

#include "core/session.h"
#include "files/stream.h"
#include "physics/bike.h"
#include "physics/body_math.h"
#include "platform/log.h"
#include "race/state_record.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// In a server race the recording shows the riders as the server spread
// them, this many ticks behind the clock.
const int SERVER_DELAY = 127;

// The riders a demo of this session holds: offline the local rider and the
// robots; in a server race also the remote riders.
bool recorded(const Session* s, const Rider& r)
{
    if (!r.bike)
        return false;
    if (r.driver == DRIVER_PLAYER || r.driver == DRIVER_ROBOT)
        return true;
    return s->race.server_race && r.driver == DRIVER_EXTERNAL;
}

// The riders a demo's records go to, in slot order.
bool playing(const Rider& r) { return r.bike && r.driver == DRIVER_EXTERNAL; }

StateBounds bounds_of(const Session* s) { return state_bounds(&s->track.hf); }

// Reads one tick of records into the playback riders: each rider takes the
// next record while there is one; records of riders without a slot are
// read and passed over.
void play_one_tick(Session* s)
{
    DemoPlayback& p = s->playback;
    StateBounds bounds = bounds_of(s);
    uint8_t record[STATE_RECORD_SIZE];
    int riders = int(p.header.riders.size()), used = 0;
    for (Rider& r : s->riders) {
        if (!playing(r) || used >= riders)
            continue;
        used++;
        if (demo_playback_read(&p, record)) {
            state_apply(r.bike, bounds, record, p.header.version, 1, s->race.timing.clock);
            r.sound.gain = 1;
        } else {
            r.sound.gain = 0;
        }
    }
    for (; used < riders; used++)
        demo_playback_read(&p, record);
}

// A lap from the lap line to the next, in ticks: 0 when it is not complete
// or a gate in between was skipped.
int clean_lap(const GateCourse& c, const RaceProgress& r)
{
    int from = c.first_count - 1, to = c.first_count + c.normal_count - 1;
    if (from < 0 || gate_time(&r, from) < 0 || gate_time(&r, to) < 0)
        return 0;
    for (int i = from + 1; i < to; i++)
        if (gate_time(&r, i) < 0)
            return 0;
    return gate_time(&r, to) - gate_time(&r, from);
}

void take_best(RaceState* race, int lap_ticks)
{
    float seconds = float(lap_ticks * TICK_SECONDS);
    if (lap_ticks > 0 && (race->practice_laps.best <= 0 || seconds < race->practice_laps.best))
        race->practice_laps.best = seconds;
}

void free_ghosts(Session* s)
{
    for (int j = 1; j < SLOT_COUNT; j++) {
        Rider& r = s->riders[j];
        session_free_slot(&r);
        r.driver = DRIVER_EXTERNAL;
    }
}

// One ghost per rider of the fastest lap, from slot 1 on, posed at the
// lap's first record.
void make_ghosts(Session* s, int gates)
{
    const DemoHeader& h = s->playback.header;
    int n = std::min(int(h.riders.size()), SLOT_COUNT - 1);
    for (int i = 0; i < n; i++) {
        Rider& r = s->riders[1 + i];
        session_fill_demo_rider(s, 1 + i, h.riders[size_t(i)]);
        if (r.bike)
            set_gates_passed(&r.progress, gates);
    }
    demo_play_first_tick(s);
}

}  // namespace

std::string demo_last_lap_file(const std::string& track) { return "@" + track + "/lastlap.rqdemo"; }
std::string demo_fast_lap_file(const std::string& track) { return "@" + track + "/fastlap.rqdemo"; }

void demo_record_start(Session* s, const char* name)
{
    demo_record_stop(s);
    std::string file = s->race.time_trial ? demo_last_lap_file(s->track.name)
                                          : (name && *name ? name : DEMO_DEFAULT_FILE);
    DemoHeader h;
    h.time_limit = s->race.timing.time_limit;
    h.extra_laps = s->race.timing.extra_laps;
    h.start_tick = s->race.timing.start_tick;
    h.track = s->track.name;
    for (const Rider& r : s->riders)
        if (recorded(s, r))
            h.riders.push_back(r.look);
    s->race.recording = demo_recording_open(&s->recording, file.c_str(), h);
}

void demo_record_tick(Session* s)
{
    DemoRecording& rec = s->recording;
    if (!rec.file)
        return;
    int clock = s->race.timing.clock;
    if (s->race.server_race && clock < SERVER_DELAY)
        return;
    std::vector<uint8_t>& buf = s->scratch.demo_records;
    buf.assign(size_t(rec.riders) * STATE_RECORD_SIZE, 0);
    StateBounds bounds = bounds_of(s);
    int k = 0;
    for (int j = 0; j < SLOT_COUNT && k < rec.riders; j++) {
        const Rider& r = s->riders[j];
        if (!recorded(s, r))
            continue;
        uint8_t* out = &buf[size_t(k++) * STATE_RECORD_SIZE];
        if (s->race.server_race)
            state_at_tick(&s->history[j], clock - SERVER_DELAY, r.bike, bounds, out);
        else
            state_encode(r.bike, bounds, out);
    }
    demo_recording_write(&rec, buf.data());
}

void demo_record_stop(Session* s)
{
    std::string saved, error;
    bool named = !s->recording.pending_name.empty();
    std::string file = s->recording.file ? s->recording.name : std::string();
    bool ok = demo_recording_close(&s->recording, &saved, &error);
    s->race.recording = false;
    if (!ok) {
        std::string shown = file.empty() || file[0] != '@' ? file : file.substr(1);
        session_post(s, ("Can't save the demo \"" + shown + "\": " + error).c_str());
    } else if (!saved.empty()) {
        std::string m = "Demo saved as \"" + saved.substr(std::string("@demos/").size()) + "\"";
        session_post(s, m.c_str());
    } else if (named) {
        session_post(s, "Can't rename the recorded demo");
    }
}

bool demo_play_open(Session* s, const char* name)
{
    std::string file = name && *name ? name
                       : s->race.time_trial ? demo_fast_lap_file(s->track.name)
                                            : DEMO_DEFAULT_FILE;
    s->race.playback = demo_playback_open(&s->playback, file.c_str());
    if (!s->race.playback)
        log_printf("Can't play demo '%.900s'\n", file.c_str());
    else
        log_printf("Playing demo '%.900s': %d riders on %.200s\n", file.c_str(),
                   int(s->playback.header.riders.size()), s->playback.header.track.c_str());
    return s->race.playback;
}

void demo_play_close(Session* s)
{
    demo_playback_close(&s->playback);
    s->race.playback = false;
}

void demo_play_tick(Session* s)
{
    if (s->playback.file)
        play_one_tick(s);
}

void demo_play_first_tick(Session* s)
{
    if (!s->playback.file)
        return;
    play_one_tick(s);
    // The first tick's records are read again by the first tick, so the
    // riders stand at each clock where they stood at that clock recorded
    // (a compressed demo, which cannot go back, runs one tick ahead).
    demo_playback_seek(&s->playback, 0);
}

void demo_seek(Session* s, double seconds, bool accurate)
{
    if (!s->playback.file || s->recording.file)
        return;
    for (const Rider& r : s->riders)
        if (r.bike && r.driver != DRIVER_EXTERNAL)
            return;
    RaceTiming& t = s->race.timing;
    int ticks = int(seconds * TICKS_PER_SECOND);
    if (accurate && ticks > 0) {
        int until = t.clock + ticks;
        while (t.clock < until && s->playback.file)
            simulation_tick(s);
        return;
    }
    int b = std::max(0, t.clock + ticks - 2);
    if (!demo_playback_seek(&s->playback, b))
        return;
    if (b + 2 < t.clock) {
        // The race is taken back to the target: gates passed after it are
        // forgotten, and results decided after it are no longer final.
        for (Rider& r : s->riders) {
            if (!r.bike)
                continue;
            int n = r.progress.gates_passed;
            while (n > 0 && (gate_time(&r.progress, n - 1) > b + 2 || gate_time(&r.progress, n - 1) < 0))
                n--;
            if (n < r.progress.gates_passed)
                set_gates_passed(&r.progress, n);
        }
        t.results_final = false;
        t.final_count = 0;
        TimingView view = session_timing_view(s);
        standings_update(&view);
    }
    t.clock = b + 2;
    play_one_tick(s);
    play_one_tick(s);
}

std::string demo_rename(Session* s, const char* args)
{
    return demo_recording_rename(&s->recording, s->race.time_trial, args);
}

void demo_trial_tick(Session* s, int laps0, int laps1)
{
    const GateCourse& c = s->course;
    Rider& me = s->riders[0];
    Rider& ghost = s->riders[1];
    if (!s->race.time_trial || !me.bike)
        return;
    if (ghost.bike && laps_completed(&c, &ghost.progress) != laps1)
        take_best(&s->race, clean_lap(c, ghost.progress));
    if (laps_completed(&c, &me.progress) == laps0)
        return;

    int ghost_gates = ghost.bike ? ghost.progress.gates_passed : 0;
    demo_play_close(s);
    demo_record_stop(s);
    free_ghosts(s);
    if (c.gates.empty() || c.first_count == 0)
        return;

    int lap = clean_lap(c, me.progress);
    s->race.practice_laps.last = float(lap * TICK_SECONDS);
    take_best(&s->race, lap);
    std::string last = demo_last_lap_file(s->track.name), fast = demo_fast_lap_file(s->track.name);
    std::string error;
    if ((!demo_file_exists(fast.c_str()) || (lap > 0 && me.progress.gates_passed > ghost_gates)) &&
        !demo_copy_file(last.c_str(), fast.c_str(), &error) && !error.empty())
        session_post(s, ("Can't save the fastest lap: " + error).c_str());

    demo_play_open(s, fast.c_str());
    demo_record_start(s);
    int gates = std::max(c.first_count - 1, 0);
    if (s->playback.file)
        make_ghosts(s, gates);
    set_gates_passed(&me.progress, gates);
    TimingView view = session_timing_view(s);
    timing_update(&view, 0, ode_vec(dBodyGetPosition(me.bike->body[BODY_FRONT_WHEEL])));
    standings_update(&view);
}
