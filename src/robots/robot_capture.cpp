// The capture's modes: steering point by point back onto the line, the way
// round track objects, and walking the bike (round, back, on).
#include <algorithm>
#include <cmath>

#include "physics/body_math.h"
#include "physics/powertrain.h"
#include "robots/robot_modes.h"
#include "robots/way_round.h"

namespace {

constexpr double WALK_SPEED = 5;         // ft/s the front wheel is walked at
constexpr double WALK_BACK_REACH = 10;   // ft behind the frame a walk back heads for
constexpr double CAPTURE_AIM_REACH = 15;  // ft: the capture leans for the first point this far away
constexpr double LOOK_INTERVAL = 0.125;  // s between looks at the way to the point
constexpr double LEG_TIME = 4;           // s a leg of the way round is followed at most
constexpr double WALKED_LEG = 6;         // ft: a leg shorter than this is walked
constexpr double SIDE_STEP_ACROSS = 18;  // ft to the side of the way to the point
constexpr double SIDE_STEP_ON = 4;       // ft along it
constexpr double SIDE_STEP_TIME = 3;     // s the side step is followed after the walk back, at most

// Walking the bike: the front wheel is pushed towards a point and the
// frame held up, the bars kept straight, the engine idle.
void walk_bike(Bike* b, Vec3 target)
{
    dBodyID front = b->body[BODY_FRONT_WHEEL], frame = b->body[BODY_FRAME];
    Vec3 wheel = ode_vec(dBodyGetPosition(front));
    Vec3 to = target - wheel;
    double l = vec3_length(to);
    Vec3 want = l > 0 ? to * (WALK_SPEED / l) : vec3(0, 0, 0);
    push_toward(front, 2000, want);
    dBodyAddForce(frame, 0, 16 * b->total_mass, 0);
    dJointID head = b->joint[JOINT_STEERING_HEAD];
    bike_set_steer(b, clampd(-0.25 * (dJointGetHingeAngle(head) + dJointGetHingeAngleRate(head)), -1, 1));
    bike_set_sit_dab(b, robot_crashed(b) ? 0 : 1);
    bike_set_throttle(b, 0);
    bike_set_clutch(b, 0);
    bike_set_front_brake(b, 0);
    bike_set_rear_brake(b, 0);
}

// Walks the bike to a point. One more than 60 degrees off its heading
// gets the front swung round over the rear wheel first: pushed straight
// at a point behind it, the bike rolled backwards, still facing away, and
// covered 45 ft that way at walking pace.
void walk_bike_to(Bike* b, Vec3 target)
{
    dBodyID frame = b->body[BODY_FRAME];
    if (robot_heading_off(b, target, PI / 3)) {
        Vec3 local = body_local_vector(frame, target - ode_vec(dBodyGetPosition(frame)));
        Vec3 across = body_world_vector(frame, vec3(local.x < 0 ? -1 : 1, 0, -0.25));
        Vec3 front = ode_vec(dBodyGetPosition(b->body[BODY_FRONT_WHEEL]));
        walk_bike(b, front + across * 10);
        return;
    }
    walk_bike(b, target);
}

// Steering for a target with a gentle lean, at the capture's pace. The
// lean aims at `aim` (frame coordinates).
void capture_steer(RobotTick& t, Vec3 aim)
{
    Bike* b = t.b;
    RobotState* s = t.s;
    const RobotSense& m = t.sense;
    bike_set_sit_dab(b, m.speed < 10 ? 1 : 0);
    double q = robot_capture_lean_limit(m.speed);
    double ax = aim.x, az = aim.z;
    double lean;
    // An aim point behind the bike leans it hard over to its side. The
    // side is kept while the point stays behind: straight behind, it
    // crossed from side to side every tick, the lean with it, and the
    // bike rode on upright, away from its point, 60 ft and more.
    if (std::fabs(ax) <= -az) {
        lean = clampd(0.5 * ax / az, -q, q);
        s->turn_side = 0;
    } else {
        if (az <= 0 || s->turn_side == 0)
            s->turn_side = ax < 0 ? 1 : -1;
        lean = s->turn_side * q;
    }
    double e = clampd(4 * (lean - m.roll), -4, 4);
    bike_set_steer(b, clampd(2 * (m.roll_rate - e), -1, 1));
    double pace = robot_capture_pace(m.speed, m.roll, lean);
    // A rider just ahead and moving: riding into him puts our front
    // wheel on his rear one, and the two crawl on glued together, his
    // bike propped at a lean by ours so that neither can steer. Keep to
    // his pace until he pulls away.
    if (const Bike* o = robot_rider_in_the_way(t.c, b, m)) {
        Vec3 u = ode_vec(dBodyGetLinearVel(o->body[BODY_FRAME]));
        Vec3 q2 = ode_vec(dBodyGetPosition(o->body[BODY_FRAME]));
        if (robot_horizontal_distance(q2, m.position) < 10 && vec3_length(u) > 2)
            pace = std::min(pace, std::max(vec3_dot(u, m.direction), 0.0));
    }
    // A spinning rear wheel gets less throttle, as when riding: at
    // full throttle up a face at walking pace it spun at 50 ft/s and
    // more, and the bike sat there.
    RobotDriveOutput o = robot_drive(robot_drive_input(b, m, pace));
    o.throttle *= robot_traction(robot_rear_slip(b));
    robot_write_drive(b, o);
}

}  // namespace

bool robot_on_way_round(const RobotTick& t)
{
    return t.c->clock < t.s->way.until;
}

Vec3 robot_target(const RobotTick& t)
{
    return robot_on_way_round(t) ? t.s->way.point : robot_next_point(t);
}

// A side step counts as reached within 4 ft of the frame. A leg found on
// the map ends close to an object's corner, and cut short it leads into
// the object, so it takes the frame within 1.5 ft, or the front wheel,
// which is what walking the bike pushes there.
bool robot_way_reached(const RobotTick& t)
{
    const RobotWay& w = t.s->way;
    if (!w.planned)
        return robot_horizontal_distance(t.sense.position, w.point) < 4;
    Vec3 front = ode_vec(dBodyGetPosition(t.b->body[BODY_FRONT_WHEEL]));
    return robot_horizontal_distance(t.sense.position, w.point) < 1.5 || robot_horizontal_distance(front, w.point) < 1.5;
}

void robot_way_look(RobotTick& t)
{
    RobotWay& w = t.s->way;
    int clock = t.c->clock;
    Vec3 target = robot_next_point(t);
    Vec3 front = ode_vec(dBodyGetPosition(t.b->body[BODY_FRONT_WHEEL]));
    w.next_look = clock + robot_ticks(LOOK_INTERVAL);
    w.shut = way_blocked(t.c->ways, front, target, 1.0);
    bool leg_done = clock >= w.until || robot_way_reached(t);
    // In straight sight of its point again, the bike leaves the way round.
    if (!w.shut && w.planned)
        w.until = std::min(w.until, clock);
    Vec3 leg;
    if (w.shut && (leg_done || !w.planned) && way_round(t.c->ways, front, target, &leg)) {
        w.point = leg;
        w.until = clock + robot_ticks(LEG_TIME);
        w.planned = true;
        w.walked = robot_horizontal_distance(front, leg) < WALKED_LEG;
    }
}

void robot_way_side_step(RobotTick& t)
{
    // Heading for the point again would only meet the object again (a
    // grandstand is 30 ft wide): once walked back the robot first rides
    // to a point 18 ft to one side, the other side at the next walk,
    // unless a way round is found on the map of the objects.
    const RobotSense& m = t.sense;
    Vec3 target = robot_next_point(t);
    Vec3 to{target.x - m.position.x, 0, target.z - m.position.z};
    double l = vec3_length(to);
    if (!(l > 0))
        return;
    to = to * (1 / l);
    double side = (t.s->figures.walks & 1) ? 1 : -1;
    Vec3 across{-to.z * side, 0, to.x * side};
    RobotWay& w = t.s->way;
    w.point = m.position + to * SIDE_STEP_ON + across * SIDE_STEP_ACROSS;
    w.until = t.s->walk_back_until + robot_ticks(SIDE_STEP_TIME);
    w.planned = false;
}

Vec3 robot_capture_local(const RobotTick& t, Vec3 target)
{
    return body_local_vector(t.b->body[BODY_FRAME], target - t.sense.position);
}

bool robot_capture_jump_near(const RobotTick& t)
{
    // A jump just ahead keeps the capture on, so that riding is not
    // handed back on a lip; but through a run of jumps there is always
    // one ahead, and the whole run went at capture pace. After 3 s in
    // capture, jumps ahead no longer hold it.
    const auto& buf = t.r->buffer;
    RobotProgress pr = robot_progress(buf, t.s->point_index, t.sense.position, t.sense.forward);
    int takeoff;
    robot_takeoff_time(buf, pr, t.sense.position, t.sense.speed, &takeoff);
    return takeoff >= pr.ahead && takeoff <= pr.ahead + 8 && t.s->counters.captured * TICK_SECONDS <= 3;
}

void robot_mode_capture(RobotTick& t)
{
    // The lean aims past the next point, at the first one 15 ft away:
    // points sit 5-10 ft apart, and steering at one that close weaves
    // across the line, each weave far enough off the heading to start
    // the capture again. The heading rule stays on the next point.
    const auto& buf = t.r->buffer;
    size_t first = size_t(t.s->point_index), a = first;
    while (a + 1 < buf.size() && a < first + 4 &&
           robot_horizontal_distance(t.sense.position, line_point_at(buf[a])) < CAPTURE_AIM_REACH)
        a++;
    capture_steer(t, robot_capture_local(t, line_point_at(buf[a])));
}

void robot_mode_way_round(RobotTick& t)
{
    capture_steer(t, robot_capture_local(t, t.s->way.point));
}

void robot_mode_paddle_round(RobotTick& t)
{
    walk_bike_to(t.b, robot_target(t));
}

void robot_mode_walk_back(RobotTick& t)
{
    const RobotSense& m = t.sense;
    Vec3 back{m.forward.x, 0, m.forward.z};
    double l = vec3_length(back);
    walk_bike(t.b, l > 0 ? m.position - back * (WALK_BACK_REACH / l) : m.position);
}

void robot_mode_walk_on(RobotTick& t)
{
    walk_bike_to(t.b, robot_target(t));
}
