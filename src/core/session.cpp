#include "core/session.h"

#include "core/demo_session.h"
#include "core/series_run.h"
#include "files/stream.h"
#include "physics/bike.h"
#include "physics/body_math.h"
#include "physics/contact.h"
#include "physics/rider.h"
#include "physics/shape.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "robots/personality.h"
#include "track/particles.h"
#include "track/track.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace {

void show(const Session& s, const char* message)
{
    if (s.progress)
        s.progress(s.progress_context, message);
}

// The laps a race may have: a server or a demo may ask for any number,
// and beyond this the gate arithmetic of the laps would overflow.
constexpr int MAX_RACE_LAPS = 10000;
int race_laps(int laps) { return std::clamp(laps, 0, MAX_RACE_LAPS); }

// The lines learnt in the skill in use go to their file; a save that fails
// keeps the file from before and says so.
void save_lines(Session& s)
{
    std::string error;
    if (!lines_session_end(&s.lines, s.lines_track.c_str(), s.lines_skill, s.settings.learn, &error))
        session_post(&s, ("Can't save the racing lines of \"" + s.lines_track + "\": " + error).c_str());
    s.lines_skill = -1;
}

// The track's objects as a robot finding its way round them sees them:
// every piece of a shape from the ground to 4 ft above it. The starting
// gates are left out; they drop flat at the start.
std::vector<WayDisc> object_discs(const Track* t, const GateCourse* course)
{
    std::vector<WayDisc> discs;
    for (size_t i = 0; i < t->statues.size(); i++) {
        const Statue& st = t->statues[i];
        bool gate = false;
        for (const StartingGate& g : course->starting)
            gate = gate || size_t(g.object) == i;
        if (!st.shape || !st.shape->source || gate)
            continue;
        for (const ShapeElement& e : st.shape->source->elements) {
            double w[3];
            for (int r = 0; r < 3; r++) {
                w[r] = (r == 0 ? st.x : r == 1 ? st.y : st.z);
                for (int k = 0; k < 3; k++)
                    w[r] += (st.facing_distance > 0 ? (r == k) : st.rotation[k][r]) * e.centre[k];
            }
            double ground = t->hf.vertex_count > 0 ? terrain_height(&t->hf, w[0], w[2]) : 0;
            if (w[1] + e.radius < ground || w[1] - e.radius > ground + 4)
                continue;
            discs.push_back(WayDisc{float(w[0]), float(w[2]), e.radius});
        }
    }
    return discs;
}

void free_all_riders(Session& s)
{
    log_printf("Deallocating bikes\n");
    for (Rider& r : s.riders)
        session_free_slot(&r);
    log_printf("Finished deallocating bikes\n");
}

// The stored height of the grid vertex under a point, indices cut toward
// zero and kept on the grid.
double stored_height(const HeightField* hf, double x, double z)
{
    if (hf->heights.empty() || hf->spacing <= 0)
        return 0;
    int p = hf->vertex_count;
    int i = clampi(int(x / hf->spacing), 0, p - 1);
    int j = clampi(int(z / hf->spacing), 0, p - 1);
    return hf->heights[size_t(j) * size_t(p) + size_t(i)];
}

bool touches_ground(Bike* b, const HeightField* hf)
{
    GroundTouch t = bike_ground_contacts(b, hf);
    return t.wheel || t.body;
}

void pick_robot(Rider& r, int value, const SessionSettings& st, RosterOrder* order)
{
    r.roster_index = roster_take(order, value);
    r.personality = st.practice ? "tester" : roster()[size_t(r.roster_index)].personality;
    r.driver = DRIVER_ROBOT;
}

}  // namespace

Rider* race_slot(Session* s, int n)
{
    if (n < 0 || n >= SLOT_COUNT)
        return nullptr;
    return &s->riders[n];
}

TimingView session_timing_view(Session* session)
{
    Session& s = *session;
    TimingView v{};
    v.course = &s.course;
    v.race = &s.race.timing;
    for (int i = 0; i < SLOT_COUNT; i++) {
        v.riders[i] = s.riders[i].bike ? &s.riders[i].progress : nullptr;
        v.counts_for_finish[i] = true;
    }
    // A server race's results are the server's: it has every rider's
    // reports, where this client may still wait for a rider's last gate
    // while he has already gone quiet. They become final when the server
    // sends them or ends the race (net/client_race).
    v.results_elsewhere = s.race.server_race;
    return v;
}

void session_drop_bike(const HeightField* hf, Bike* b, double x, double z, double yaw)
{
    double h = stored_height(hf, x, z);
    for (int tries = 0; tries < 400; tries++, h += 0.25) {
        bike_reset(b);
        bike_orient(b, 0, 1, 0, yaw);
        bike_translate(b, x, h, z);
        if (!touches_ground(b, hf))
            break;
        dJointGroupEmpty(physics_contact_group());
    }
    dJointGroupEmpty(physics_contact_group());
}

namespace {

// Steps 1-5 of a set-up: the generator seeded and the roster shuffled, the
// lines learnt so far saved, every slot freed and the race state reset
// from the parameters.
void session_reset(Session& s, const SessionParams& p)
{
    RaceState& race = s.race;
    show(s, "Resetting...");
    ClockTime now = clock_now();
    uint32_t seed = s.seeded ? uint32_t(now.sec * 1000 + now.usec / 1000) : 0u;
    if (s.settings.seed >= 0)
        seed = uint32_t(s.settings.seed);
    s.seeded = true;
    s.rng.seed(seed);
    roster_shuffle(&race.roster, s.rng);

    // The lines learnt so far are saved before anything is replaced.
    show(s, "Remembering lines...");
    save_lines(s);
    show(s, "Cleaning up...");
    demo_play_close(&s);
    demo_record_stop(&s);
    free_all_riders(s);
    for (Rider& r : s.riders)
        r = Rider();
    for (auto& row : s.tangles)
        for (BikeTangle& t : row)
            t = BikeTangle();

    race.timing = RaceTiming();
    race.timing.time_limit = p.time_limit;
    race.timing.extra_laps = race_laps(p.laps);
    race.fixed_interval = 640;
    race.timing.start_tick = session_draw_start_tick(s.rng);
    if (p.server_race && p.server_start_tick >= 0)
        race.timing.start_tick = p.server_start_tick;
    race.time_trial = p.time_trial;
    race.playback = false;   // until a demo opens
    race.recording = false;  // until the recording opens
    race.server_race = p.server_race;
    race.server_warmup = false;
    race.robot_skill = p.skill;
    race.practice_laps = PracticeLaps();
    race.event_name = p.event_name;
    race.results_written = false;
}

// Step 6: the track named (the demo's or the "Track" menu's), kept when it
// is the one loaded, and a copy of its gates for this race: every one
// standing, however the last race on a kept track left them.
bool session_load_track(Session& s, const std::string& name)
{
    RaceState& race = s.race;
    if (track_use_loads(&s.track, name.c_str(), race.server_race))
        show(s, "Loading track...");
    if (!track_use(&s.track, name.c_str(), race.server_race)) {
        s.have_track = false;
        s.course = GateCourse();
        race.track_name.clear();
        return false;
    }
    s.have_track = true;
    race.track_name = s.track.name;
    s.course = s.track.course;
    starting_gates_pose(&s.track, &s.course);
    way_map_build(&s.ways, object_discs(&s.track, &s.course));
    return true;
}

// Step 8: the skill's racing lines and the lap plans made from them. A
// table sized for other gates is made anew, so old files of a track whose
// gates changed are ignored.
void session_load_lines(Session& s, int skill)
{
    const Track& t = s.track;
    if (s.lines_track != t.name || lines_row_count(&s.lines) != s.course.first_real + s.course.normal_real) {
        lines_table_init(&s.lines, &s.course);
        s.lines_track = t.name;
    }
    show(s, "Analyzing lines...");
    lines_session_switch(&s.lines, s.lines_track.c_str(), &s.lines_skill, skill, s.settings.learn,
                         s.settings.debug_level);
}

// Who rides a slot and what he wears.
struct SlotRider {
    const char* bike = nullptr;
    std::string number, body, helmet, graphics, wheels;
};

// Step 9.2: driver, bike, number and gear from the line-up value.
SlotRider pick_rider(Session& s, Rider& r, int value, const PlayerChoice* descriptor)
{
    SlotRider out;
    if (descriptor) {
        // The local rider of a server race, whoever rides him, looks as
        // the server told everyone.
        if (value == LINEUP_HUMAN)
            r.driver = DRIVER_PLAYER;
        else
            pick_robot(r, value, s.settings, &s.race.roster);
        out.bike = descriptor->bike.c_str();
        out.number = descriptor->number;
        out.body = descriptor->body;
        out.helmet = descriptor->helmet;
        out.graphics = descriptor->graphics;
        out.wheels = descriptor->wheels;
        return out;
    }
    if (value == LINEUP_HUMAN) {
        const PlayerChoice& me = s.settings.player;
        r.driver = DRIVER_PLAYER;
        if (s.settings.robot_rides_player) {
            pick_robot(r, LINEUP_ROBOT, s.settings, &s.race.roster);
            r.roster_index = -1;  // not the roster robot: the player's bike and number
        }
        out.bike = me.bike.c_str();
        out.number = me.number;
        out.body = me.body;
        out.helmet = me.helmet;
        out.graphics = me.graphics;
        out.wheels = me.wheels;
        return out;
    }
    pick_robot(r, value, s.settings, &s.race.roster);
    const RosterEntry& e = roster()[size_t(r.roster_index)];
    out.bike = e.bike;
    out.number = e.number;
    out.body = e.body;
    out.helmet = e.helmet;
    out.graphics = e.graphics;
    out.wheels = e.wheels;
    if (!s.settings.robot_bike.empty()) {
        // Another bike than the roster's: its own graphics.
        out.bike = s.settings.robot_bike.c_str();
        out.graphics.clear();
    }
    return out;
}

// Step 9 for one slot: the rider picked, his bike made and dropped at its
// start point.
void fill_slot(Session& s, int j, int value, size_t* demo_riders, int place, const PlayerChoice* descriptor)
{
    Rider& r = s.riders[j];
    const std::vector<DemoRider>& from_demo = s.playback.header.riders;
    if (value == LINEUP_EMPTY && s.playback.file && *demo_riders < from_demo.size()) {
        session_fill_demo_rider(&s, j, from_demo[(*demo_riders)++]);
        return;
    }
    if (value == LINEUP_EMPTY || value == LINEUP_REMOTE)
        return;  // server riders come with the connection
    Vec3 at;
    double yaw;
    starting_place(&s.course, place, s.track.hf.extent, &at, &yaw);
    SlotRider who = pick_rider(s, r, value, descriptor);
    if (value == LINEUP_HUMAN)
        s.player_slot = j;
    auto or_null = [](const std::string& t) { return t.empty() ? nullptr : t.c_str(); };
    r.bike = bike_create(bike_name_map(who.bike), j, who.number.c_str(), or_null(who.body), or_null(who.helmet),
                         or_null(who.graphics), or_null(who.wheels));
    if (!r.bike)
        return;
    r.look = DemoRider{bike_name_map(who.bike), who.body, who.graphics, who.wheels, who.helmet, who.number};
    // The pipe goes by the chosen bike graphics, else the bike's own.
    engine_sound_create(&r.sound, s.audio, r.bike, or_null(who.graphics));
    session_drop_bike(&s.track.hf, r.bike, at.x, at.z, yaw);
    if (r.driver == DRIVER_PLAYER || descriptor) {
        // The local rider (a server race's may be a robot). Where the
        // frame came to lie, not the placement point: the false-start rule
        // measures the frame, which sits up to a wheelbase from that point.
        s.local_slot = j;
        s.player_start = ode_vec(dBodyGetPosition(r.bike->body[BODY_FRAME]));
        s.false_start_hold = 0;
    }
    // Course followers ride with the configured setup and assists.
    if (r.driver == DRIVER_ROBOT && !s.follow_path.points.empty())
        bike_apply_setup(r.bike);
    // Course followers ride like humans, so their laps become lines.
    if (r.driver == DRIVER_ROBOT && s.follow_path.points.empty())
        personality_set(&r.lines, r.personality.c_str());
    if (r.driver == DRIVER_EXTERNAL)
        bike_freeze(r.bike);
    else
        bike_unfreeze(r.bike);
}

}  // namespace

void session_post(Session* s, const char* message)
{
    log_printf("%s\n", message);
    if (s->messages.size() >= size_t(SESSION_MESSAGES_WAITING))
        s->messages.erase(s->messages.begin());
    s->messages.push_back(message);
}

void session_free_slot(Rider* r)
{
    // The engine sound goes before the bike.
    engine_sound_free(&r->sound);
    if (r->bike)
        bike_free(r->bike);
    r->bike = nullptr;
}

void session_fill_demo_rider(Session* s, int j, const DemoRider& who)
{
    Rider& r = s->riders[j];
    session_free_slot(&r);
    auto or_null = [](const std::string& t) { return t.empty() ? nullptr : t.c_str(); };
    std::string bike = demo_bike_name(who.bike);
    r.bike = bike_create(bike.c_str(), j, who.number.c_str(), or_null(who.body), or_null(who.head),
                         or_null(who.graphics), or_null(who.wheels));
    r.driver = DRIVER_EXTERNAL;
    r.look = who;
    if (!r.bike)
        return;
    engine_sound_create(&r.sound, s->audio, r.bike, or_null(who.graphics));
    Vec3 at;
    double yaw;
    starting_place(&s->course, j, s->track.hf.extent, &at, &yaw);
    session_drop_bike(&s->track.hf, r.bike, at.x, at.z, yaw);
    bike_freeze(r.bike);
}

bool session_start(Session* session, const SessionParams& p)
{
    Session& s = *session;
    RaceState& race = s.race;
    // A series event left before its results became final is recorded
    // from the standings it ended with.
    series_result_record(&s);
    s.player_slot = -1;
    session_reset(s, p);
    // A demo played brings its track; one that does not open leaves the
    // session without playback riders. A server race rides the server's track.
    if (p.playback)
        demo_play_open(&s, p.demo.empty() ? nullptr : p.demo.c_str());
    std::string track = s.playback.file ? s.playback.header.track : s.settings.track;
    if (p.server_race && !p.server_track.empty())
        track = p.server_track;
    if (!session_load_track(s, track))
        return false;
    session_load_lines(s, p.skill);

    // Roost particles start all free on the new ground; the rider's crash
    // code reads the same ground.
    if (!s.roost)
        s.roost = new RoostPool;
    roost_pool_init(s.roost, &s.track.hf, s.settings.erosion);
    rider_set_ground(&s.track.hf);

    if (!s.settings.follow_course || !follow_path_load(&s.follow_path, s.track.name.c_str()))
        s.follow_path.points.clear();

    // Step 7: the working line-up.
    std::array<int, SLOT_COUNT> work = p.lineup;
    if (race.time_trial) {
        work.fill(LINEUP_EMPTY);
        work[0] = LINEUP_HUMAN;
        race.timing.clock = 300 * TICKS_PER_SECOND;
    }
    race.viewed_slot = lineup_prepare(work.data(), s.playback.file != nullptr);

    show(s, "Loading bikes...");
    size_t demo_riders = 0;
    s.local_slot = -1;
    // The local rider of a server race takes the start place the server
    // gave him; everyone else stands at his own slot's.
    for (int j = 0; j < SLOT_COUNT; j++) {
        bool local = work[size_t(j)] != LINEUP_EMPTY && work[size_t(j)] != LINEUP_REMOTE;
        bool server_local = p.server_race && local;
        int place = server_local && p.server_place >= 0 ? p.server_place : j;
        fill_slot(s, j, work[size_t(j)], &demo_riders, place,
                  server_local && !p.server_rider.bike.empty() ? &p.server_rider : nullptr);
    }

    // Step 10: recording, never into the demo being played.
    if (p.record && !race.time_trial) {
        std::string file = p.record_file.empty() ? DEMO_DEFAULT_FILE : p.record_file;
        if (s.playback.file && s.playback.name == file)
            session_post(&s, "Can't record and play from same file - recording disabled");
        else
            demo_record_start(&s, file.c_str());
    }

    // Race length: a demo's own, so its riders finish as they did.
    int time_limit = p.time_limit, laps = race_laps(p.laps);
    if (s.playback.file) {
        const DemoHeader& h = s.playback.header;
        time_limit = race.timing.time_limit = h.time_limit;
        laps = race.timing.extra_laps = race_laps(h.extra_laps);
        race.timing.start_tick = h.start_tick;
    }
    if (time_limit > 0) {
        race.timing.total_laps = LAPS_UNKNOWN;
        race.timing.halfway_lap = LAPS_UNKNOWN;
    } else {
        race.timing.total_laps = laps;
        race.timing.halfway_lap = (laps + 1) / 2;
    }
    if (race.time_trial)
        session_restart(&s);
    // Step 16: the demo's riders stand where its first tick has them.
    demo_play_first_tick(&s);

    TimingView view = session_timing_view(&s);
    standings_update(&view);
    if (!s.riders[race.viewed_slot].bike && race.timing.standings_count > 0)
        race.viewed_slot = race.timing.standings[0].slot;
    dJointGroupEmpty(physics_contact_group());
    Rider& viewed = s.riders[race.viewed_slot];
    if (viewed.bike && viewed.driver == DRIVER_PLAYER && s.settings.apply_player_setup)
        bike_apply_setup(viewed.bike);
    return true;
}

void session_messages_take(Session* s, std::vector<std::string>* out)
{
    out->insert(out->end(), s->messages.begin(), s->messages.end());
    s->messages.clear();
}

RiderLabels session_rider_labels(const Session* s)
{
    RiderLabels labels;
    for (int j = 0; j < SLOT_COUNT; j++)
        if (const Bike* b = s->riders[j].bike) {
            labels.number[j] = bike_rider_number(b);
            labels.bike[j] = bike_model_name(b);
        }
    return labels;
}

void session_results_step(Session* s)
{
    RaceState& race = s->race;
    if (race.timing.results_final)
        series_result_record(s);
    if (!race.timing.results_final || race.results_written)
        return;
    race.results_written = true;
    TimingView view = session_timing_view(s);
    std::string error;
    if (!results_write(&view, session_rider_labels(s), race.track_name.c_str(), long(std::time(nullptr)), &error) &&
        !error.empty())
        session_post(s, ("Can't save \"results.txt\": " + error).c_str());
}

void session_restart(Session* session)
{
    Session& s = *session;
    demo_play_close(&s);
    demo_record_stop(&s);
    for (int j = 1; j < SLOT_COUNT; j++) {
        session_free_slot(&s.riders[j]);
        s.riders[j].driver = DRIVER_EXTERNAL;
    }
    Rider& r = s.riders[0];
    const GateCourse& c = s.course;
    if (!r.bike || c.gates.empty() || c.first_count == 0)
        return;
    int p = std::max(c.first_count - 2, 0);
    const TimingGate& g = c.gates[size_t(course_gate_at(&c, p))];
    session_drop_bike(&s.track.hf, r.bike, g.centre[0], g.centre[2], std::atan2(-g.direction[0], -g.direction[2]));
    dJointGroupEmpty(physics_contact_group());
    set_gates_passed(&r.progress, p);
    s.race.practice_laps.last = 0;
    TimingView view = session_timing_view(&s);
    standings_update(&view);
}

void session_set_clock(Session* s, int clock)
{
    s->race.timing.clock = clock;
    if (starting_gates_at_clock(&s->course, &s->race.timing))
        starting_gates_pose(&s->track, &s->course);
}

void session_end(Session* session)
{
    Session& s = *session;
    save_lines(s);
    demo_play_close(&s);
    demo_record_stop(&s);
    free_all_riders(s);
    if (s.track.loaded)
        track_free(&s.track);
    s.course = GateCourse();
    s.have_track = false;
    delete s.roost;
    s.roost = nullptr;
    rider_set_ground(nullptr);
}

uint64_t session_state_hash(const Session* s)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* data, size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; i++) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    };
    for (const Rider& r : s->riders) {
        if (!r.bike)
            continue;
        for (dBodyID body : r.bike->body) {
            mix(dBodyGetPosition(body), sizeof(dReal) * 3);
            mix(dBodyGetQuaternion(body), sizeof(dReal) * 4);
            mix(dBodyGetLinearVel(body), sizeof(dReal) * 3);
            mix(dBodyGetAngularVel(body), sizeof(dReal) * 3);
        }
    }
    return h;
}
