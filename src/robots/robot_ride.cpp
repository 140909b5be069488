// Riding the line: the speed target with traffic, the aim point, the lean
// that reaches it within the grip of the ground, the steer that makes that
// lean, and throttle and brakes.
#include <algorithm>
#include <cmath>

#include "physics/body_math.h"
#include "physics/chassis.h"
#include "robots/robot_modes.h"
#include "track/terrain.h"

namespace {

constexpr double G = 32;  // ft/s^2
// The radius of the tightest turn a bike makes at walking pace, ft.
constexpr double ROBOT_TIGHTEST_TURN = 8;

// The buffer point at a fractional index, between its two neighbours.
Vec3 point_at(const std::vector<LinePoint>& b, double f)
{
    long i = long(std::floor(f));
    double t = f - double(i);
    Vec3 a = line_point_at(b[size_t(line_index_clamp(i, b.size()))]);
    Vec3 c = line_point_at(b[size_t(line_index_clamp(i + 1, b.size()))]);
    return a + (c - a) * t;
}

// The angle between the horizontal parts of two directions; 0 when either
// has none.
double horizontal_angle(Vec3 a, Vec3 b)
{
    double la = std::hypot(a.x, a.z), lb = std::hypot(b.x, b.z);
    if (!(la > 0 && lb > 0))
        return 0;
    return std::acos(clampd((a.x * b.x + a.z * b.z) / (la * lb), -1, 1));
}

// Whether the line takes off round point i: from four points behind it
// (a second of line) to two ahead.
bool line_jump_near(const std::vector<LinePoint>& b, long i)
{
    for (long k = std::max(i - 4, 0L); k <= i + 2; k++)
        if (line_takes_off(b, size_t(k)))
            return true;
    return false;
}

// Lean allowed by the ground at a point: its bank under the bike plus the
// angle its grip holds.
void grip_clamp(const HeightField* hf, dBodyID frame, double roll, double x, double z, double* lean)
{
    Vec3 n;
    terrain_normal(hf, x, z, &n);
    dVector3 local;
    dBodyVectorFromWorld(frame, n.x, n.y, n.z, local);
    double bank = roll - std::atan2(local[0], local[1]);
    double mu = 1;
    if (hf->surface_count > 0) {
        int type = surface_at(hf, x, z);
        if (type < 0 || type >= hf->surface_count)
            type = 0;
        mu = hf->surfaces[type].friction[0].coefficient;
    }
    double allow = std::min(std::atan(mu), 1.1780972);
    *lean = clampd(*lean, bank - allow, bank + allow);
}

// The aim point, with the steering gain and lean rate limit scaled down
// where the line runs straight.
Vec3 aim_point(const RobotTick& t, double* gain, double* rate_limit)
{
    const auto& buf = t.r->buffer;
    const RobotSense& m = t.sense;
    const RobotRideView& v = t.ride;
    long N = v.at.ahead;
    double f = v.at.progress;
    auto point = [&](long i) { return line_point_at(buf[size_t(line_index_clamp(i, buf.size()))]); };
    if (t.p->gates_passed < 1)
        return point_at(buf, f + 4);
    int k = 0;
    for (long i = N + 1; i <= N + 6; i++) {
        Vec3 d = point(i) - m.position;
        double ahead = vec3_dot(d, m.direction), lateral = vec3_dot(d, m.side);
        if (!(ahead > 0 && std::fabs(lateral) <= ahead / 8))
            break;
        k++;
    }
    double straightness = clampd((20 - k) / 17.0, 0, 1);
    *gain *= straightness;
    *rate_limit *= straightness;
    if (v.takeoff_time < 2) {
        double z = clampd((2 - v.takeoff_time) * 2, 0, 1);
        Vec3 along = m.position + (point(v.takeoff + 3) - point(v.takeoff));
        Vec3 near = point(N + 3);
        return near + (along - near) * z;
    }
    if (k < 5 || std::fabs(m.roll) >= PI / 8)
        return point_at(buf, f + 2);
    return point_at(buf, f + 3);
}

}  // namespace

double robot_line_offset(const std::vector<LinePoint>& b, long n, Vec3 at)
{
    // The nearest of the buffer's pieces from three points behind to three
    // ahead. The first and last pieces run on past the buffer's ends, so a
    // bike short of where its line begins is not off it.
    long last = long(b.size()) - 1;
    if (last < 1)
        return 0;  // a single point is no line to be off
    double best = 1e30;
    long i0 = std::min(std::max(n - 3, 0L), last - 1), i1 = std::min(std::max(n + 2, i0), last - 1);
    for (long i = i0; i <= i1; i++) {
        Vec3 p = line_point_at(b[size_t(i)]);
        Vec3 q = line_point_at(b[size_t(i + 1)]);
        double dx = q.x - p.x, dz = q.z - p.z, l2 = dx * dx + dz * dz;
        double u = l2 > 0 ? ((at.x - p.x) * dx + (at.z - p.z) * dz) / l2 : 0;
        u = clampd(u, i == 0 ? -1e30 : 0, i + 1 == last ? 1e30 : 1);
        best = std::min(best, std::hypot(at.x - p.x - u * dx, at.z - p.z - u * dz));
    }
    return best;
}

RobotRideView robot_ride_view(const RobotTick& t)
{
    const auto& buf = t.r->buffer;
    const RobotSense& m = t.sense;
    RobotRideView v{};
    // Where along the line, how fast it went there, how soon it leaves the ground.
    v.at = robot_progress(buf, t.s->point_index, m.position, m.forward);
    v.target = robot_target_speed(buf, v.at);
    v.takeoff_time = robot_takeoff_time(buf, v.at, m.position, m.speed, &v.takeoff);

    // The current turn from the lean and the load on the tyres.
    double load = 0;
    for (const WheelContact& w : t.b->wheel)
        if (w.depth > 0)
            load += std::max(0.0, double(w.feedback.f1[1]));
    v.load = std::max(load / (G * t.b->total_mass) - 1, 1.0);
    v.straight = std::fabs(std::tan(m.roll)) < 1e-9;
    v.rho = v.straight ? 0 : -m.speed * m.speed / (G * v.load * std::tan(m.roll));
    return v;
}

namespace {

// The lean that reaches the aim point, kept within the grip of the ground
// ahead (lowering *speed_target where that cuts it) and within the
// tightest turn the bars allow.
double lean_for(RobotTick& t, Vec3 aim, double* speed_target)
{
    const auto& buf = t.r->buffer;
    const RobotSense& m = t.sense;
    const RobotRideView& view = t.ride;
    Bike* b = t.b;
    dBodyID frame = b->body[BODY_FRAME];
    long N = view.at.ahead;
    double v = m.speed, D = view.load;
    Vec3 da = aim - m.position;
    double r_need = robot_required_radius(vec3_dot(da, m.direction), vec3_dot(da, m.side), view.rho, view.straight);
    double lean = std::atan2(-v * v / r_need, G * D);
    if (t.c->ground && t.c->ground->vertex_count > 0) {
        double wanted = lean;
        for (long i = N + 4; i >= N; i--) {
            Vec3 q = line_point_at(buf[size_t(line_index_clamp(i, buf.size()))]);
            grip_clamp(t.c->ground, frame, m.roll, q.x, q.z, &lean);
        }
        const dReal* fw = dBodyGetPosition(b->body[BODY_FRONT_WHEEL]);
        const dReal* fv = dBodyGetLinearVel(b->body[BODY_FRONT_WHEEL]);
        grip_clamp(t.c->ground, frame, m.roll, fw[0] + 0.25 * fv[0], fw[2] + 0.25 * fv[2], &lean);
        if (lean != wanted) {
            *speed_target = std::min(*speed_target, std::sqrt(G * D * std::fabs(r_need) * std::tan(std::fabs(lean))));
            t.s->limit_tick = t.c->clock;
        }
    }
    // No lean beyond what the tightest turn the bars allow holds up at this
    // speed: slower than its line through a hairpin, a robot leaned for the
    // turn its aim point asked and fell in on the inside.
    double held = std::atan(v * v / (G * ROBOT_TIGHTEST_TURN));
    return clampd(lean, -held, held);
}

// Steering: the lean error as a roll rate, turned into a steer through
// the roll rate it already has; a sliding or airborne front wheel follows
// where it travels instead.
void steer_for(RobotTick& t, double lean, double gain, double rate_limit)
{
    Bike* b = t.b;
    const RobotSense& m = t.sense;
    double e = gain * (lean - m.roll);
    if ((e < 0 && m.roll >= 0) || (e >= 0 && m.roll < 0))
        rate_limit *= 2;
    double cr = clampd(e, -rate_limit, rate_limit);
    double d = 4 * (m.roll_rate - (cr - clampd(cr - m.roll_rate, -0.125, 0.125)));
    // Under the arcade assist the bike's own steering already turns the
    // front wheel where it travels and a steer asks for a lean. Off a
    // jump's lip the servo's share is no lean at all, so the bike flies
    // and lands upright. A hop over a whoop or a bump is no jump in the
    // line, and straightening the bike at every one undid the lean a turn
    // across whoops needs: it ran on straight, wide of its line. There the
    // share is the lean it has.
    double h;
    if (!b->setup.arcade)
        h = steer_servo(b, 0);
    else if (line_jump_near(t.r->buffer, t.s->point_index))
        h = 0;
    else
        h = -m.roll * 4 / PI;
    double front_slip = vec3_length(b->wheel[0].slip);
    double grip = b->wheel[0].depth > 0 ? clampd((4 - front_slip) / 4, 0, 1) : 0;
    bike_set_steer(b, clampd(h + grip * (d - h), -1, 1));
}

}  // namespace

void robot_mode_ride(RobotTick& t)
{
    Bike* b = t.b;
    RobotState* s = t.s;
    const auto& buf = t.r->buffer;
    const RobotSense& m = t.sense;
    const RobotRideView& view = t.ride;
    long N = view.at.ahead;
    double v = m.speed, P = view.target;
    auto point = [&](long i) { return line_point_at(buf[size_t(line_index_clamp(i, buf.size()))]); };
    bike_set_sit_dab(b, 0);

    // Stopped behind someone, or picking the bike up after a fall, a foot
    // goes down: it holds the bike up and lifts one lying on its side.
    if (v < ROBOT_WALK_PACE && (P < 2 || std::fabs(m.roll) > 0.5))
        bike_set_sit_dab(b, 1);

    double gain = 4, rate_limit = PI / view.load;
    Vec3 aim = aim_point(t, &gain, &rate_limit);
    double lean = lean_for(t, aim, &P);

    // Slow riding, a sliding front wheel, a spinning rear one and jumps ahead.
    double front_slip = vec3_length(b->wheel[0].slip);
    double k = clampd((16 - front_slip) / 16, 0, 1);
    k *= robot_traction(robot_rear_slip(b));
    if (v < 7.5) {
        lean = 0;
        k = 1;
    } else if (v < 10) {
        double sv = (v - 7.5) * 0.4;
        lean *= sv;
        k = 1 - sv * (1 - k);
    }
    double t_jump = view.takeoff_time;
    if (t_jump < 3) {
        double w = clampd((3 - t_jump) / 2, 0, 1);
        k += w * (1 - k);
        P += w * (std::max(std::fabs(double(buf[size_t(line_index_clamp(N, buf.size()))].speed)) + 2, v) - P);
        // The limits keep the bike upright and steady for the lip. Out of
        // a turn that ends just before it, though, a bike held to them
        // cannot finish the turn and takes off well across the jump, to
        // land wide of the track. So they close in only as the heading
        // comes round to the jump's: in full within 6 degrees of it, not
        // at all from 14 degrees off.
        double hold =
            1 - clampd((horizontal_angle(m.direction, point(view.takeoff + 3) - point(view.takeoff)) - 0.1) / 0.15, 0, 1);
        double cap = PI / 2 - 1.3744469 * w * hold;
        lean = clampd(lean, -cap, cap);
        rate_limit += hold * clampd((3 - t_jump) / 3, 0, 1) * (PI / 8 - rate_limit);
    }
    steer_for(t, lean, gain, rate_limit);

    // Throttle, brakes and clutch, the throttle smoothed.
    RobotDriveOutput o = robot_drive(robot_drive_input(b, m, P));
    double y = k * o.throttle;
    if (robot_seconds_since(t.c->clock, s->limit_tick) < 0.125)
        y = clampd(y, 0, s->throttle_memory + 0.03125);
    else
        y = clampd(y, s->throttle_memory - 0.03125, 1);
    s->throttle_memory = y;
    o.throttle = robot_crashed(b) ? 0 : clampd(y, 0, 1);
    robot_write_drive(b, o);
}

void robot_ride_make_way(RobotTick& t)
{
    const RobotSense& m = t.sense;
    const Bike* o = robot_rider_in_the_way(t.c, t.b, m);
    if (!o)
        return;
    RobotAvoidInput in{};
    in.target = t.ride.target;
    in.seconds = robot_seconds_since(t.c->clock, t.c->start_tick);
    in.speed = m.speed;
    in.position = m.position;
    in.direction = m.direction;
    in.side = m.side;
    in.rho = t.ride.rho;
    in.straight = t.ride.straight;
    in.other_position = ode_vec(dBodyGetPosition(o->body[BODY_FRAME]));
    in.other_velocity = ode_vec(dBodyGetLinearVel(o->body[BODY_FRAME]));
    RobotAvoidResult a = robot_avoid_speed(in);
    t.ride.target = a.target;
    // Waiting behind a fallen or stopped rider is not a stall: the way
    // clears when he rides on. A wait past ROBOT_WAIT_LIMIT is one, so two
    // riders stuck on each other still get the capture controller.
    bool stopped = robot_crashed(o) || vec3_length(in.other_velocity) < 2;
    RobotState* s = t.s;
    if (a.following && stopped && s->counters.waited * TICK_SECONDS < ROBOT_WAIT_LIMIT) {
        s->counters.waited++;
        s->last_advance = t.c->clock;
    }
    // Slowed for traffic, the segment's time says nothing of its line.
    if (a.braking)
        for (int& id : t.r->remembered)
            id = 0;
}
