// One simulation tick, in its fixed order.
#include "core/session.h"

#include "core/demo_session.h"
#include "core/workers.h"
#include "physics/bike.h"
#include "physics/body_math.h"
#include "physics/chassis.h"
#include "physics/contact.h"
#include "physics/rider.h"
#include "physics/roost.h"
#include "physics/tangle.h"
#include "race/state_record.h"
#include "platform/log.h"
#include "track/particles.h"
#include "track/track.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

double frame_speed(const Bike* b)
{
    const dReal* v = dBodyGetLinearVel(b->body[BODY_FRAME]);
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

Vec3 body_position(const Bike* b, int body)
{
    const dReal* p = dBodyGetPosition(b->body[body]);
    return vec3(p[0], p[1], p[2]);
}

// A tangle of bikes can drive the solver to speeds no ride reaches, and a
// tick or two later to a rotation it cannot normalise, which ends the
// program. A bike that got there is put back upright and at rest where its
// frame last was in one piece; its race goes on from there.
void recover_broken_bikes(Session& s)
{
    for (Rider& r : s.riders) {
        Bike* b = r.bike;
        if (!b || r.driver == DRIVER_EXTERNAL)
            continue;
        if (!bike_motion_broken(b)) {
            r.safe_position = body_position(b, BODY_FRAME);
            r.safe_forward = body_world_vector(b->body[BODY_FRAME], vec3(0, 0, -1));
            continue;
        }
        log_printf("rider %d: the physics broke apart; the bike is put back where it was\n", int(&r - s.riders));
        // Dropped once to learn where the frame lands against the point
        // given, then again so that it lands where it was.
        Vec3 at = r.safe_position;
        double yaw = std::atan2(-r.safe_forward.x, -r.safe_forward.z);
        session_drop_bike(&s.track.hf, b, at.x, at.z, yaw);
        Vec3 landed = body_position(b, BODY_FRAME);
        session_drop_bike(&s.track.hf, b, 2 * at.x - landed.x, 2 * at.z - landed.z, yaw);
    }
}

// Without racing lines a robot brakes and stands at the gate.
void robot_stand(Bike* b)
{
    bike_set_throttle(b, 0);
    bike_set_front_brake(b, 1);
    bike_set_rear_brake(b, 1);
    bike_set_steer(b, 0);
    bike_set_sit_dab(b, 1);  // a foot down holds the bike up
}

// The statues near a bike: every statue of the buckets 6 ft around its
// frame, each once, in ascending order, each placed where it stands.
void statues_near(Track* t, const Bike* b, std::vector<StatueTarget>* out, std::vector<int>* indices)
{
    out->clear();
    if (t->statues.empty())
        return;
    const dReal* p = dBodyGetPosition(b->body[BODY_FRAME]);
    int x0 = statue_bucket_of(t, p[0] - 6), x1 = statue_bucket_of(t, p[0] + 6);
    int z0 = statue_bucket_of(t, p[2] - 6), z1 = statue_bucket_of(t, p[2] + 6);
    indices->clear();
    for (int bz = z0; bz <= z1; bz++)
        for (int bx = x0; bx <= x1; bx++)
            indices->insert(indices->end(), t->statue_buckets[bz][bx].begin(), t->statue_buckets[bz][bx].end());
    std::sort(indices->begin(), indices->end());
    indices->erase(std::unique(indices->begin(), indices->end()), indices->end());
    for (int i : *indices) {
        Statue& st = t->statues[size_t(i)];
        if (!st.shape)
            continue;
        StatueTarget target{};
        target.shape = st.shape;
        target.position = vec3(st.x, st.y, st.z);
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++)
                target.rotation[r * 4 + k] = st.facing_distance > 0 ? (r == k) : st.rotation[k][r];
        target.touched_tick = &st.touched_tick;
        statue_place(target);
        out->push_back(target);
    }
}

// The rider's motion for the racing lines: every tick it is remembered,
// every 32nd tick a human's (or a course follower's) path gets a point.
void sample_line(Session& s, Rider& r)
{
    dBodyID frame = r.bike->body[BODY_FRAME];
    LineSampleInput in{};
    in.position = body_position(r.bike, BODY_FRAME);
    in.velocity = ode_vec(dBodyGetLinearVel(frame));
    in.lean = body_roll(frame);
    in.on_ground = r.bike->wheel[0].depth > 0 || r.bike->wheel[1].depth > 0;
    lines_sample(&r.lines, in, s.race.timing.clock, segment_of(&s.course, r.progress.gates_passed));
}

bool remote_touchable(const Session& s, const Rider& r)
{
    return s.race.server_race && !s.race.server_warmup && r.last_server_tick >= 0 &&
           s.race.timing.clock - r.last_server_tick < TICKS_PER_SECOND;
}

double ground_height_of(void* ctx, double x, double z) { return terrain_height((const HeightField*)ctx, x, z); }

// Step 1 of a server race: during the warm-up the remote riders are shown
// 127 ticks behind from their state history; racing, a rider whose last
// state is older than the clock is carried on from it by up to 64 ticks.
void remote_riders_pass(Session& s)
{
    if (!s.race.server_race)
        return;
    int clock = s.race.timing.clock;
    StateBounds bounds = state_bounds(&s.track.hf);
    for (int j = 0; j < SLOT_COUNT; j++) {
        Rider& r = s.riders[j];
        if (!r.bike || r.driver != DRIVER_EXTERNAL)
            continue;
        if (s.race.server_warmup) {
            uint8_t record[STATE_RECORD_SIZE];
            state_at_tick(&s.history[j], clock - 127, r.bike, bounds, record);
            state_apply(r.bike, bounds, record, STATE_VERSION, 1, clock);
        } else if (r.last_server_tick >= 0 && clock - r.last_server_tick > 0) {
            bike_extrapolate(r.bike, std::min(clock - r.last_server_tick, 64), ground_height_of, &s.track.hf);
        }
    }
}

// Below this many simulated riders a tick's share for another thread is
// smaller than what handing it over and waking the thread cost (one rider
// ran 1.4 times slower on two threads), so the tick keeps to its own.
const int SHARED_TICK_RIDERS = 8;

// The threads this tick shares its passes with: none for a small field.
Workers* tick_workers(const Session& s)
{
    int simulated = 0;
    for (const Rider& r : s.riders)
        simulated += r.bike && r.driver != DRIVER_EXTERNAL;
    return simulated >= SHARED_TICK_RIDERS ? s.workers : nullptr;
}

// One simulated rider against the ground and the statues near it, on any
// of the tick's threads: it touches nothing but its own bike and batch.
struct GroundJob {
    Session* session;
    Rider* riders[SLOT_COUNT];  // the simulated riders, in slot order
    int clock;
};

void ground_job(void* ctx, int k)
{
    GroundJob& job = *static_cast<GroundJob*>(ctx);
    Session& s = *job.session;
    Rider& r = *job.riders[k];
    size_t slot = size_t(&r - s.riders);
    const std::vector<StatueTarget>& near = s.scratch.near[slot];
    bike_world_contacts(r.bike, &s.track.hf, near.data(), int(near.size()), job.clock, &s.scratch.contacts[slot]);
}

// Every simulated rider against the ground, then each pair once, faster
// rider first. The riders' ground passes run side by side; their joints
// are then made rider by rider in slot order.
void contact_pass(Session& s)
{
    int clock = s.race.timing.clock;
    Rider* order[SLOT_COUNT];
    double speed[SLOT_COUNT];  // frame speeds by slot, for the sort and the tangles
    GroundJob job{&s, {}, clock};
    int simulated = 0;
    for (Rider& r : s.riders) {
        if (!r.bike || r.driver == DRIVER_EXTERNAL)
            continue;
        std::vector<StatueTarget>& near = s.scratch.near[&r - s.riders];
        statues_near(&s.track, r.bike, &near, &s.scratch.statue_indices);
        if (r.driver == DRIVER_ROBOT && r.robot.through_objects)
            near.clear();  // a robot lifting its bike out of a block of objects
        job.riders[simulated++] = &r;
    }
    workers_run(tick_workers(s), simulated, ground_job, &job);
    for (int k = 0; k < simulated; k++)
        contact_batch_commit(&s.scratch.contacts[job.riders[k] - s.riders], clock);
    int n = 0;
    for (Rider& r : s.riders) {
        if (!r.bike)
            continue;
        // A server race's remote riders heard from within the second meet
        // the local rider (never each other); outside the warm-up. Their
        // shapes have no ground pass to put them where the states and the
        // extrapolation moved the bodies, so they are put there now: left
        // where they were, the local rider would meet each remote one where
        // he once stood and pass through him where he is.
        if (r.driver == DRIVER_EXTERNAL) {
            if (!remote_touchable(s, r))
                continue;
            bike_place_shapes(r.bike);
        }
        speed[&r - s.riders] = frame_speed(r.bike);
        order[n++] = &r;
    }
    // A heap sort by frame speed, fastest first: riders of equal speed have
    // no defined order.
    auto slot_of = [&](const Rider* r) { return r - s.riders; };
    auto slower = [&](Rider* a, Rider* b) { return speed[slot_of(a)] > speed[slot_of(b)]; };
    std::make_heap(order, order + n, slower);
    std::sort_heap(order, order + n, slower);
    for (int i = 0; i < n; i++) {
        for (int j = i + 1; j < n; j++) {
            if (order[i]->driver == DRIVER_EXTERNAL && order[j]->driver == DRIVER_EXTERNAL)
                continue;
            Bike* a = order[i]->bike;
            Bike* b = order[j]->bike;
            long sa = slot_of(order[i]), sb = slot_of(order[j]);
            BikeTangle& tangle = s.tangles[std::min(sa, sb)][std::max(sa, sb)];
            double apart = vec3_length(body_position(a, BODY_FRAME) - body_position(b, BODY_FRAME));
            if (tangle_release(&tangle, clock, speed[sa], speed[sb], apart))
                continue;
            BikeBikeTouch touch = bike_bike_contacts(a, b, bike_bike_contact_direct(a, b, clock));
            if (touch.parts_a || touch.parts_b) {
                tangle_touched(&tangle, clock);
                bike_bike_contact_effects(a, b, touch, clock);
            }
        }
    }
}

// Roost for every present rider, in slot order but starting with the one
// at position clock mod count, so no rider always gets the particles first.
void roost_pass(Session& s)
{
    if (!s.roost)
        return;
    int present[SLOT_COUNT], n = 0;
    for (int j = 0; j < SLOT_COUNT; j++)
        if (s.riders[j].bike)
            present[n++] = j;
    if (n == 0)
        return;
    RoostContext ctx{&s.track.hf, s.roost, &s.rng, s.settings.roost_density, unsigned(s.race.timing.clock)};
    int first = s.race.timing.clock % n;
    for (int k = 0; k < n; k++) {
        Rider& r = s.riders[present[(first + k) % n]];
        bike_roost(r.bike, r.driver != DRIVER_EXTERNAL, ctx);
    }
}

// A server race holds the local rider who left his start point before the
// gate dropped: brakes on, no throttle, foot down, for 15 s after the drop.
void false_start_pass(Session& s, Rider& r)
{
    Vec3 at = body_position(r.bike, BODY_FRAME);
    Vec3 d = at - s.player_start;
    if (false_start_step(&s.race.timing, &s.false_start_hold, vec3_dot(d, d)))
        session_post(&s, "15 second false start penalty");
    if (s.false_start_hold <= 0)
        return;
    bike_set_throttle(r.bike, 0);
    bike_set_clutch(r.bike, 0);
    bike_set_front_brake(r.bike, 1);
    bike_set_rear_brake(r.bike, 1);
    bike_set_sit_dab(r.bike, 1);
    bike_set_back_up(r.bike, 0);
}

}  // namespace

void simulation_tick(Session* session)
{
    Session& s = *session;
    RaceState& race = s.race;
    if (!s.have_track)
        return;
    // A time trial's lap line is watched through the laps before the tick.
    int laps0 = s.riders[0].bike ? laps_completed(&s.course, &s.riders[0].progress) : 0;
    int laps1 = s.riders[1].bike ? laps_completed(&s.course, &s.riders[1].progress) : 0;

    remote_riders_pass(s);
    recover_broken_bikes(s);
    contact_pass(s);
    roost_pass(s);
    // Remote riders touched by the local one take part in the step; their
    // own motion is the server's, so it is put back afterwards.
    if (race.server_race)
        for (Rider& r : s.riders)
            if (r.bike && r.driver == DRIVER_EXTERNAL)
                bike_save_velocities(r.bike);
    physics_world_step(tick_workers(s));
    if (race.server_race)
        for (Rider& r : s.riders)
            if (r.bike && r.driver == DRIVER_EXTERNAL)
                bike_restore_velocities(r.bike);

    TimingView view = session_timing_view(&s);
    LearnView learn{};
    learn.table = &s.lines;
    learn.course = &s.course;
    learn.race = &race.timing;
    learn.debug_level = s.settings.debug_level;
    RobotContext robots{};
    robots.learn = &learn;
    robots.ground = &s.track.hf;
    robots.ways = &s.ways;
    robots.rng = &s.rng;
    robots.clock = race.timing.clock;
    robots.start_tick = race.timing.start_tick;
    for (int j = 0; j < SLOT_COUNT; j++) {
        Rider& r = s.riders[j];
        learn.progress[j] = r.bike ? &r.progress : nullptr;
        learn.riders[j] = r.bike ? &r.lines : nullptr;
        robots.bikes[j] = r.bike;
    }
    for (int j = 0; j < SLOT_COUNT; j++) {
        Rider& r = s.riders[j];
        if (!r.bike)
            continue;
        // A slow rider turns round toward the next gate.
        Vec3 target;
        bool valid = rider_next_gate_target(&s.course, r.progress.gates_passed, &target);
        bike_set_turn_target(r.bike, valid && r.progress.gates_passed > 0 && !r.progress.finished, target);
        if (r.driver == DRIVER_ROBOT) {
            if (!s.follow_path.points.empty()) {
                if (race.timing.clock < race.timing.start_tick)
                    robot_stand(r.bike);  // behind the gate until it drops
                else
                    follower_drive(&r.follower, &s.follow_path, r.bike);
            } else if (r.lines.personality != 0) {
                robot_tick(&robots, j, r.bike, &r.robot, &r.lines, &r.progress);
            } else {
                robot_stand(r.bike);
            }
        }
        if (race.server_race && r.driver == DRIVER_EXTERNAL)
            bike_freeze(r.bike);  // remote riders are posed, never simulated
        if (race.server_race && j == s.local_slot)
            false_start_pass(s, r);  // the local rider, whoever rides him
        bike_step(r.bike, r.driver != DRIVER_EXTERNAL, unsigned(race.timing.clock));
        // Learning notes riders that slowed to a crawl after the start.
        if (race.timing.clock > race.timing.start_tick + 2 * TICKS_PER_SECOND && r.progress.slowed == 0 &&
            frame_speed(r.bike) < 5) {
            r.progress.slowed = 1;
            lines_learn_slowed(&learn, j);
        }
        // The server times remote riders; a client times only its own.
        if (!race.server_race || r.driver != DRIVER_EXTERNAL) {
            sample_line(s, r);
            TimingCrossing crossing;
            if (timing_cross(&view, j, body_position(r.bike, BODY_FRONT_WHEEL), &crossing)) {
                lines_learn_crossing(&learn, j, crossing.position, crossing.skipped);
                TimingResult t = timing_crossing_done(&view, j);
                if (t == TIMING_FINISHED && r.driver == DRIVER_ROBOT && r.lines.personality != 0)
                    robot_run_out(&r.robot, &r.lines);
            }
        }
    }

    session_results_step(&s);

    if (s.roost)
        roost_update(s.roost, unsigned(race.timing.clock));
    // The gates fall after the start; one a bike touches this tick holds.
    for (StartingGate& g : s.course.starting)
        if (g.raise > 0 && g.object >= 0 && size_t(g.object) < s.track.statues.size())
            g.touched_tick = s.track.statues[size_t(g.object)].touched_tick;
    if (starting_gates_update(&s.course, &race.timing))
        starting_gates_pose(&s.track, &s.course);
    race.timing.clock++;
    demo_record_tick(&s);
    demo_play_tick(&s);
    if (race.time_trial)
        demo_trial_tick(&s, laps0, laps1);
}
