// The robot rider's tick on a real bike: it follows the buffer (points
// reached, lines appended), senses the bike once, keeps its counters,
// moves to the mode its rules pick, and writes that mode's controls.
#include <algorithm>
#include <cmath>

#include "physics/body_math.h"
#include "physics/chassis.h"
#include "physics/powertrain.h"
#include "robots/personality.h"
#include "robots/robot_modes.h"
#include "robots/way_round.h"

namespace {

constexpr double REACH = 60;           // ft across the ground within which the next point can count as reached
constexpr double CAPTURE_REACH = 30;   // the same as a capture starts
constexpr double AIR_ASSIST_DELAY = 4 * TICK_SECONDS;  // s the front wheel is up before the arcade assist holds the bike
constexpr double LYING_ROLL = 1;       // rad: a bike leaning further, below walking pace, lies on its side
constexpr double WALK_ON_TIME = 3;     // s a walk on lasts
// Wedged among objects. Thrown into a block of bales or tyres, a bike can
// end up lying inside it, and walking it back, side steps and the way
// round all end pinned again: one sat there for 20 s. A rider would lift
// it out over them. Once it has been touching objects with no point
// reached for this long, its contacts with objects are left out until it
// has reached a point and its frame and both wheels are clear of every
// one: given back as soon as it was clear, while it was still getting
// out, they caught it again at once.
constexpr double WEDGED_TIME = 5;
constexpr double WEDGED_CLEAR = 2.5;  // ft from every object that gives the contacts back

double uniform_draw(void* ctx)
{
    return double(uint32_t((*static_cast<std::mt19937*>(ctx))())) / 4294967296.0;
}

RobotSense sense_of(const Bike* b, const RobotState* s, int clock)
{
    dBodyID frame = b->body[BODY_FRAME];
    RobotSense m{};
    m.position = ode_vec(dBodyGetPosition(frame));
    m.velocity = ode_vec(dBodyGetLinearVel(frame));
    m.forward = body_world_vector(frame, vec3(0, 0, -1));
    m.speed = vec3_length(m.velocity);
    m.direction = m.speed > 0 ? m.velocity * (1 / m.speed) : vec3(0, 0, -1);
    m.side = vec3(-m.direction.z, 0, m.direction.x);
    m.roll = body_roll(frame);
    m.roll_rate = bike_roll_rate(b);
    dVector3 w;
    const dReal* aw = dBodyGetAngularVel(frame);
    dBodyVectorFromWorld(frame, aw[0], aw[1], aw[2], w);
    m.pitch_rate = w[0];
    m.crashed = robot_crashed(b);
    m.on_ground = b->wheel[0].depth > 0 || b->wheel[1].depth > 0;
    m.pinned = robot_seconds_since(clock, s->object_tick) < ROBOT_TOUCH_TIME && m.speed < 1;
    return m;
}

// The riding assists a robot rides with. A rider shifts his weight to keep
// a bike level off a jump's lip and in the air; a robot cannot, and
// without help its bike pitches forward off every lip faster than
// throttle or brake can correct. So while its front wheel is off the
// ground the arcade assist holds the bike. A front wheel skipping over a
// bump for a tick or two needs no help.
void set_assists(Bike* b, RobotState* s)
{
    bike_set_stop_wheelies(b, 3);
    bike_set_front_antilock(b, true);
    bike_set_rear_antilock(b, true);
    bike_set_auto_shift(b, true);
    if (s->own_arcade < 0)
        s->own_arcade = b->setup.arcade ? 1 : 0;
    int& air = s->counters.front_air;
    air = b->wheel[0].depth > 0 ? 0 : air + 1;
    bike_set_arcade(b, s->own_arcade == 1 || air * TICK_SECONDS >= AIR_ASSIST_DELAY);
}

// The next point counts as reached once the bike is near it, unless it
// has not yet passed the point before.
void reach_points(RobotTick& t)
{
    RobotState* s = t.s;
    auto& buf = t.r->buffer;
    const Vec3 at = t.sense.position;
    if (s->point_index >= int(buf.size()))
        return;
    Vec3 target = line_point_at(buf[size_t(s->point_index)]);
    double d = robot_horizontal_distance(at, target);
    if (d > (s->capture == ROBOT_CAPTURE_POINTS ? CAPTURE_REACH : REACH))
        return;
    if (d > 4 && s->point_index > 0) {
        Vec3 prev = line_point_at(buf[size_t(s->point_index - 1)]);
        if (robot_horizontal_distance(at, prev) > 1) {
            // Short of the point before, the bike has not got there yet.
            // Short along the line, not along its own heading: one coming
            // back to its line at an angle has the point before "ahead" of
            // it until it is nearly on the next one, and was refused it
            // for seconds at a time, 5 to 20 ft off its line; one thrown
            // round in a fall, facing back, has it "ahead" wherever it
            // lies. Along its heading, too, a bike crossing the line at an
            // angle lies past every point and would take them all, up to
            // 60 ft on, in as many ticks.
            Vec3 along = target - prev, off = at - prev;
            if (along.x * off.x + along.z * off.z < 0)
                return;
        }
    }
    s->point_index++;
    s->last_advance = t.c->clock;
    s->counters.waited = 0;
    if (s->capture > 0)
        s->capture--;
    if (s->point_index >= int(buf.size())) {
        buf.clear();
        s->point_index = 0;
    }
}

// Appends the next segment's line when fewer than ten points are left.
void pick_lines(RobotTick& t)
{
    RobotContext* c = t.c;
    if (!c->learn || lines_row_count(c->learn->table) == 0)
        return;
    if (t.s->point_index < int(t.r->buffer.size()) - 10)
        return;
    LineTable* table = c->learn->table;
    int row = segment_row(table, t.s->next_segment);
    int k = line_pick(c->learn, t.slot, row);
    if (k < 0)
        return;
    robot_line_append(t.s, t.r, lines_slot(table, row, k), t.sense.position, t.sense.forward);
}

bool clear_of_objects(const WayMap* w, const Bike* b)
{
    for (int part : {BODY_FRAME, BODY_FRONT_WHEEL, BODY_REAR_WHEEL}) {
        Vec3 p = ode_vec(dBodyGetPosition(b->body[part]));
        if (way_blocked(w, p, p, WEDGED_CLEAR))
            return false;
    }
    return true;
}

void count_wedged(RobotTick& t)
{
    RobotContext* c = t.c;
    RobotState* s = t.s;
    if (s->through_objects) {
        s->through_objects = c->ways && !(s->last_advance > s->through_tick && clear_of_objects(c->ways, t.b));
        return;
    }
    if (c->ways && !t.sense.crashed && robot_seconds_since(c->clock, s->object_tick) < ROBOT_TOUCH_TIME &&
        robot_since_point(t) > WEDGED_TIME) {
        s->through_objects = true;
        s->through_tick = c->clock;
        s->figures.wedged++;
        // Straight for the point now: no more backing off or going round.
        s->walk_back_until = std::min(s->walk_back_until, c->clock);
        s->way.until = std::min(s->way.until, c->clock);
        s->counters.pinned = 0;
    }
}

// The counters before the rules, once the start is over and there are
// points to ride.
void count_before_rules(RobotTick& t)
{
    RobotState* s = t.s;
    const RobotSense& m = t.sense;
    int clock = t.c->clock;
    // A thrown rider is off his bike, not stalled: the stall clock starts
    // again when he is back on it and it is off the ground, so getting up
    // does not hand the bike to the capture controller. A bike that stays
    // down ROBOT_WAIT_LIMIT is stuck, and stalls.
    bool lying = m.speed < ROBOT_WALK_PACE && std::fabs(m.roll) > LYING_ROLL;
    if (m.crashed) {
        s->last_advance = clock;
    } else if (lying) {
        s->counters.waited++;
        if (s->counters.waited * TICK_SECONDS <= ROBOT_WAIT_LIMIT)
            s->last_advance = clock;
    }
    // Stalled: no point reached for 3 s, whoever is riding. The run-out
    // after the finish is no part of the race.
    if (robot_since_point(t) > ROBOT_STALL_TIME && !s->finished)
        s->figures.stall_ticks++;
    count_wedged(t);
    if (s->capture == 0) {
        // Riding, unless it has stalled: where along the line, and the
        // rider ahead.
        if (robot_since_point(t) > ROBOT_STALL_TIME)
            return;
        t.ride = robot_ride_view(t);
        t.r->progress = t.ride.at.progress;
        robot_ride_make_way(t);
        return;
    }
    s->figures.capture_ticks++;
    s->counters.captured++;
    t.r->progress = robot_progress(t.r->buffer, s->point_index, m.position, m.forward).progress;
    s->counters.pinned = m.pinned ? s->counters.pinned + 1 : 0;
}

// Held still in a riding mode of the capture with nothing in the way (a
// face too steep to climb from rest, a rut), riding on only spins the
// wheel: the bike is walked on at once instead of after 19 s. A wheel
// spinning on a jump's face lurches the bike on a foot at a time, above
// walking pace now and then, so only getting under way ends the count.
void count_still(RobotTick& t)
{
    RobotState* s = t.s;
    const unsigned mode = robot_mode_bit(s->mode);
    if (!(mode & (ROBOT_RIDING_CAPTURE | ROBOT_WALKING)))
        return;
    const RobotSense& m = t.sense;
    bool held = (mode & ROBOT_RIDING_CAPTURE) && !m.pinned && !m.crashed;
    int& still = s->counters.still;
    if (!held || m.speed >= 3)
        still = 0;
    else if (m.speed < 1)
        still++;
    if (still * TICK_SECONDS > ROBOT_STILL_TIME) {
        still = 0;
        s->walk_on_until = t.c->clock + robot_ticks(WALK_ON_TIME);
        s->figures.walks++;
    }
}

void mode_on_gate(RobotTick& t)
{
    Bike* b = t.b;
    bool down = robot_crashed(b);
    bike_set_throttle(b, down ? 0 : t.start.value);
    bike_set_clutch(b, 0);
    bike_set_front_brake(b, 1);
    bike_set_rear_brake(b, 1);
    bike_set_steer(b, 0);
    bike_set_sit_dab(b, down ? 0 : 1);
    b->gear = 0;  // first gear
    bike_set_auto_shift(b, false);
}

void mode_launch(RobotTick& t)
{
    robot_launch(t.b, t.start.value);
}

// The tick riding hands over, the controls are left as riding had them.
void mode_hand_over(RobotTick&) {}

void mode_no_line(RobotTick& t)
{
    Bike* b = t.b;
    bike_set_throttle(b, 0);
    bike_set_clutch(b, 0);
    bike_set_front_brake(b, 1);
    bike_set_rear_brake(b, 1);
    bike_set_steer(b, 0);
    bike_set_sit_dab(b, 1);
}

using ModeFunction = void (*)(RobotTick&);
const ModeFunction MODE_FUNCTIONS[ROBOT_MODE_COUNT] = {
    mode_on_gate,        // ROBOT_ON_GATE
    mode_launch,         // ROBOT_LAUNCH
    robot_mode_ride,     // ROBOT_RIDE
    mode_hand_over,      // ROBOT_HAND_OVER
    robot_mode_capture,  // ROBOT_CAPTURE
    robot_mode_way_round,     // ROBOT_WAY_ROUND
    robot_mode_paddle_round,  // ROBOT_PADDLE_ROUND
    robot_mode_walk_back,     // ROBOT_WALK_BACK
    robot_mode_walk_on,       // ROBOT_WALK_ON
    robot_mode_walk_on,       // ROBOT_WALK_ONLY: walked the same way, only for longer
    mode_no_line,             // ROBOT_NO_LINE
};

}  // namespace

double robot_horizontal_distance(Vec3 a, Vec3 b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}

Vec3 robot_next_point(const RobotTick& t)
{
    return line_point_at(t.r->buffer[size_t(t.s->point_index)]);
}

double robot_heading_angle(const Bike* b, Vec3 point)
{
    dBodyID frame = b->body[BODY_FRAME];
    Vec3 local = body_local_vector(frame, point - ode_vec(dBodyGetPosition(frame)));
    return std::atan2(std::fabs(local.x), -local.z);
}

bool robot_heading_off(const Bike* b, Vec3 point, double angle)
{
    dBodyID frame = b->body[BODY_FRAME];
    Vec3 local = body_local_vector(frame, point - ode_vec(dBodyGetPosition(frame)));
    if (local.x * local.x + local.z * local.z < 16)
        return false;
    return robot_heading_angle(b, point) > angle;
}

const Bike* robot_rider_in_the_way(const RobotContext* c, const Bike* self, const RobotSense& m)
{
    RobotFootprint mine = robot_footprint(m.position, m.velocity);
    double reach = 8 + m.speed;
    const Bike* best = nullptr;
    double best_d2 = 1000000;
    for (const Bike* o : c->bikes) {
        if (!o || o == self)
            continue;
        Vec3 q = ode_vec(dBodyGetPosition(o->body[BODY_FRAME]));
        Vec3 u = ode_vec(dBodyGetLinearVel(o->body[BODY_FRAME]));
        Vec3 d = q - m.position;
        double d2 = vec3_dot(d, d);
        double su = vec3_length(u);
        double their_reach = 8 + su;
        if (d2 >= best_d2 || d2 > (reach + their_reach) * (reach + their_reach))
            continue;
        Vec3 their_dir = su > 0 ? u * (1 / su) : vec3(0, 0, -1);
        if (vec3_dot(d, m.direction) <= vec3_dot(-d, their_dir))
            continue;
        if (!robot_footprints_overlap(mine, robot_footprint(q, u)))
            continue;
        best = o;
        best_d2 = d2;
    }
    return best;
}

RobotDriveInput robot_drive_input(const Bike* b, const RobotSense& m, double target)
{
    RobotDriveInput in{};
    in.speed = m.speed;
    in.target = target;
    in.rear_on_ground = b->wheel[1].depth > 0;
    in.crashed = robot_crashed(b);
    in.gear = b->gear + 1;  // every gear of ours is a real gear
    in.rpm = bike_rpm(b);
    in.max_rpm = 500.0 * (BIKE_TORQUE_STEPS - 1);  // read only in neutral, which our gearboxes lack
    in.pitch_rate = m.pitch_rate;
    in.front_y = dBodyGetPosition(b->body[BODY_FRONT_WHEEL])[1];
    in.rear_y = dBodyGetPosition(b->body[BODY_REAR_WHEEL])[1];
    return in;
}

double robot_rear_slip(const Bike* b)
{
    return b->wheel[1].depth > 0 ? vec3_length(b->wheel[1].slip) : 0;
}

void robot_write_drive(Bike* b, const RobotDriveOutput& o)
{
    bike_set_throttle(b, o.throttle);
    bike_set_clutch(b, o.clutch);
    bike_set_front_brake(b, o.front_brake);
    bike_set_rear_brake(b, o.rear_brake);
}

void robot_reset(RobotState* s)
{
    *s = RobotState();
}

void robot_launch(Bike* b, double t)
{
    double a = clampd(4 * t, 0, 1);
    bool down = robot_crashed(b);
    bike_set_throttle(b, down ? 0 : 1);
    bike_set_clutch(b, a);
    bike_set_sit_dab(b, down ? 0 : 1 - a);
    bike_set_front_brake(b, 0);
    bike_set_rear_brake(b, 0);
    bike_set_steer(b, 0);
    if (a < 0.75) {
        bike_set_auto_shift(b, false);
        b->gear = 0;
    } else {
        bike_set_auto_shift(b, true);
    }
}

void robot_run_out(RobotState* s, LineRider* r)
{
    s->finished = true;
    robot_run_out_speeds(&r->buffer, r->progress);
}

void robot_tick(RobotContext* c, int slot, Bike* b, RobotState* s, LineRider* r, const RaceProgress* p)
{
    if (r->personality == 0)
        return;
    set_assists(b, s);
    if (b->object_touch_parts != 0)
        s->object_tick = c->clock;
    RobotTick t{c, slot, b, s, r, p, sense_of(b, s, c->clock), RobotStart{ROBOT_START_HOLD, 0}, RobotRideView{}};
    r->position = t.sense.position;
    r->velocity = t.sense.velocity;
    reach_points(t);
    pick_lines(t);
    // The start is taken while there are points to ride: it draws its
    // blips and reaction time from the session's generator.
    if (s->point_index < int(r->buffer.size())) {
        const Personality* who = personality_get(r->personality);
        double reaction[2] = {who ? who->drive[0] : 0.2, who ? who->drive[1] : 0.4};
        t.start = robot_start_step(s, c->clock * TICK_SECONDS, c->start_tick * TICK_SECONDS, reaction, uniform_draw,
                                   c->rng);
        if (t.start.step == ROBOT_START_DONE)
            count_before_rules(t);
    }
    robot_rules_apply(t);
    count_still(t);
    MODE_FUNCTIONS[s->mode](t);
}
