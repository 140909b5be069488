// The robot's rules: which mode it is in, checked once a tick, top to
// bottom. A rule applies when the robot's mode (as earlier rules of this
// tick left it) is one of the rule's `from` modes and its condition holds:
// the mode becomes `to` and the rule's on-enter action runs. A rule whose
// `to` is ROBOT_KEEP changes no mode; it only acts. The rules that pick
// one of the capture's modes exclude the mode they pick, so each applies
// only on the way in.
#include <algorithm>
#include <cmath>

#include "physics/body_math.h"
#include "robots/robot_modes.h"

namespace {

constexpr double WALK_BACK_TIME = 1.5;  // s a walk back lasts
constexpr double OFF_LINE = 20;         // ft across the ground from its line that riding gives up at

constexpr unsigned bit(RobotMode m)
{
    return robot_mode_bit(m);
}
constexpr unsigned ANY = (1u << ROBOT_MODE_COUNT) - 1;
constexpr unsigned START = bit(ROBOT_ON_GATE) | bit(ROBOT_LAUNCH);
constexpr unsigned CAPTURING = ROBOT_RIDING_CAPTURE | ROBOT_WALKING | bit(ROBOT_WALK_BACK);
constexpr unsigned UNPINNED = ROBOT_RIDING_CAPTURE | ROBOT_WALKING;  // the capture, not walking back
constexpr RobotMode ROBOT_KEEP = ROBOT_MODE_COUNT;

using Condition = bool (*)(const RobotTick&);
using Action = void (*)(RobotTick&);

struct RobotRule {
    unsigned from;   // modes it applies in, as robot_mode_bit bits; never 0
    Condition when;  // reads the tick, changes nothing
    RobotMode to;    // ROBOT_KEEP: the mode stays
    Action enter;    // null: nothing to do
};

// Conditions.

bool always(const RobotTick&)
{
    return true;
}
bool no_points_left(const RobotTick& t)
{
    return t.s->point_index >= int(t.r->buffer.size());
}
bool points_again(const RobotTick& t)
{
    return !no_points_left(t);
}
bool launching(const RobotTick& t)
{
    return t.start.step == ROBOT_START_LAUNCH;
}
bool start_over(const RobotTick& t)
{
    return t.start.step == ROBOT_START_DONE;
}
bool capture_on(const RobotTick& t)
{
    return t.s->capture > 0;
}
bool capture_done(const RobotTick& t)
{
    return t.s->capture == 0;
}
bool stalled(const RobotTick& t)
{
    return robot_since_point(t) > ROBOT_STALL_TIME;
}
bool slow_and_turned_away(const RobotTick& t)
{
    return t.sense.speed < 7.5 && t.ride.target >= 2 && robot_heading_off(t.b, robot_next_point(t), PI / 6);
}
bool far_off_line(const RobotTick& t)
{
    return t.sense.on_ground && robot_line_offset(t.r->buffer, t.ride.at.ahead, t.sense.position) > OFF_LINE;
}
bool given_up(const RobotTick& t)
{
    return robot_since_point(t) > ROBOT_GIVE_UP_TIME;
}
bool pinned_long(const RobotTick& t)
{
    return t.s->counters.pinned * TICK_SECONDS > ROBOT_PINNED_TIME;
}
bool walking_back(const RobotTick& t)
{
    return t.c->clock < t.s->walk_back_until;
}
bool walked_back(const RobotTick& t)
{
    return !walking_back(t);
}
bool time_to_look(const RobotTick& t)
{
    return t.c->ways && !t.s->through_objects && t.c->clock >= t.s->way.next_look;
}
bool way_reached(const RobotTick& t)
{
    return robot_on_way_round(t) && robot_way_reached(t);
}
// Ridden, not walked: a point reached within 19 s and no walk on going.
bool riding(const RobotTick& t)
{
    return robot_since_point(t) <= ROBOT_WALK_ONLY_TIME && t.c->clock >= t.s->walk_on_until;
}
bool paddle(const RobotTick& t)
{
    if (!riding(t) || t.sense.crashed)
        return false;
    bool slow = t.sense.speed < ROBOT_WALK_PACE;
    if (!robot_on_way_round(t))
        return slow && robot_heading_off(t.b, robot_next_point(t), PI / 4);
    const RobotWay& w = t.s->way;
    return w.planned && (w.walked || (slow && robot_heading_angle(t.b, w.point) > PI / 4));
}
bool way_round(const RobotTick& t)
{
    return riding(t) && robot_on_way_round(t) && !paddle(t);
}
bool steer_for_point(const RobotTick& t)
{
    return riding(t) && !robot_on_way_round(t) && !paddle(t);
}
bool walking_on(const RobotTick& t)
{
    return t.c->clock < t.s->walk_on_until;
}
bool walk_only(const RobotTick& t)
{
    return !riding(t) && !walking_on(t);
}
bool keep_capturing(const RobotTick& t)
{
    Vec3 local = robot_capture_local(t, robot_target(t));
    return -local.z < 4 * std::fabs(local.x) || robot_capture_jump_near(t) ||
           (robot_on_way_round(t) && t.s->way.planned);
}

// On-enter actions.

void hand_over_stalled(RobotTick& t)
{
    t.s->capture = ROBOT_CAPTURE_POINTS;
    t.s->counters.captured = 0;
    t.s->figures.stalls++;
}
void hand_over_seated(RobotTick& t)
{
    t.s->capture = ROBOT_CAPTURE_POINTS;
    t.s->counters.captured = 0;
    bike_set_sit_dab(t.b, 0);  // as riding always does first
}
void restart_further_on(RobotTick& t)
{
    // A fresh point a little further along, drawn from the clock: one
    // anywhere in the buffer could lie far behind, against the field.
    RobotState* s = t.s;
    const auto& buf = t.r->buffer;
    s->figures.restarts++;
    s->point_index = std::min(int(buf.size()) - 1, s->point_index + 1 + int(unsigned(t.c->clock) % 8u));
    s->capture = ROBOT_CAPTURE_POINTS;
    s->last_advance = t.c->clock;
    t.r->progress = robot_progress(buf, s->point_index, t.sense.position, t.sense.forward).progress;
}
void start_walk_back(RobotTick& t)
{
    RobotState* s = t.s;
    s->counters.pinned = 0;
    s->walk_back_until = t.c->clock + robot_ticks(WALK_BACK_TIME);
    s->figures.walks++;
    robot_way_side_step(t);
}
void look_at_the_way(RobotTick& t)
{
    robot_way_look(t);
}
void leave_the_way(RobotTick& t)
{
    t.s->way.until = t.c->clock;
}
void count_walk_only(RobotTick& t)
{
    // A walk when the time runs out, not when a walk on or back that
    // outlasted it ends.
    if (robot_seconds_since(t.c->clock - 1, t.s->last_advance) <= ROBOT_WALK_ONLY_TIME)
        t.s->figures.walks++;
}
void arm_capture(RobotTick& t)
{
    t.s->capture = ROBOT_CAPTURE_POINTS;
}

// clang-format off
const RobotRule RULES[] = {
    // from                              when                  to                  on enter
    // Nothing left to ride: brakes on, a foot down.
    {ANY & ~bit(ROBOT_NO_LINE),          no_points_left,       ROBOT_NO_LINE,      nullptr},
    // Points again: the start holds it if still on, else the rules below pass it on.
    {bit(ROBOT_NO_LINE),                 points_again,         ROBOT_ON_GATE,      nullptr},
    // Its reaction time after the gate dropped is up: the clutch comes in.
    {bit(ROBOT_ON_GATE),                 launching,            ROBOT_LAUNCH,       nullptr},
    // The start is over: ride the line.
    {START,                              start_over,           ROBOT_RIDE,         nullptr},
    // A tick after riding gave up the capture steers (checked before riding can give up).
    {bit(ROBOT_HAND_OVER),               always,               ROBOT_CAPTURE,      nullptr},
    // A capture cut short by running out of line goes on.
    {bit(ROBOT_RIDE),                    capture_on,           ROBOT_CAPTURE,      nullptr},
    // The capture's points reached: back on its line, ride it.
    {CAPTURING,                          capture_done,         ROBOT_RIDE,         nullptr},
    // No point reached for 3 s: riding gets nowhere.
    {bit(ROBOT_RIDE),                    stalled,              ROBOT_HAND_OVER,    hand_over_stalled},
    // Below walking pace with its point 30 degrees off, a lean does not turn it: it would ride off the way it points.
    {bit(ROBOT_RIDE),                    slow_and_turned_away, ROBOT_HAND_OVER,    hand_over_seated},
    // Thrown 20 ft wide of its line the line's speeds no longer fit: it would run alongside into what lines the track.
    {bit(ROBOT_RIDE),                    far_off_line,         ROBOT_HAND_OVER,    hand_over_seated},
    // 40 s without a point: give it up for one a little further on.
    {CAPTURING,                          given_up,             ROBOT_KEEP,         restart_further_on},
    // Pinned 2 s against an object, riding and walking on both push into it: walk back 1.5 s, then side-step.
    {CAPTURING,                          pinned_long,          ROBOT_WALK_BACK,    start_walk_back},
    // A walk back that riding cut short (its points reached, then handed over again) goes on.
    {UNPINNED,                           walking_back,         ROBOT_WALK_BACK,    nullptr},
    // Walked back: the rules below pick what follows.
    {bit(ROBOT_WALK_BACK),               walked_back,          ROBOT_CAPTURE,      nullptr},
    // Every 1/8 s: objects between it and its point? Then a leg of the way round them found on the map.
    {UNPINNED,                           time_to_look,         ROBOT_KEEP,         look_at_the_way},
    // At the end of the side step or leg: the point again.
    {UNPINNED,                           way_reached,          ROBOT_KEEP,         leave_the_way},
    // Below walking pace a lean does not turn it: walked round to within 45 degrees of its point; a short leg is walked.
    {UNPINNED & ~bit(ROBOT_PADDLE_ROUND), paddle,              ROBOT_PADDLE_ROUND, nullptr},
    // Objects between it and its point: ride the side step or the leg.
    {UNPINNED & ~bit(ROBOT_WAY_ROUND),   way_round,            ROBOT_WAY_ROUND,    nullptr},
    // Nothing in the way: steer point by point for the line.
    {UNPINNED & ~bit(ROBOT_CAPTURE),     steer_for_point,      ROBOT_CAPTURE,      nullptr},
    // Held still 2 s with nothing in the way (a face too steep from rest, a rut; counted after the rules): walked on 3 s.
    {UNPINNED & ~bit(ROBOT_WALK_ON),     walking_on,           ROBOT_WALK_ON,      nullptr},
    // 19 s without a point: it is only walked to its point, no longer ridden.
    {UNPINNED & ~bit(ROBOT_WALK_ONLY),   walk_only,            ROBOT_WALK_ONLY,    count_walk_only},
    // Point 14 degrees off the heading, a jump just ahead, or a leg: three more points before riding.
    {bit(ROBOT_CAPTURE) | bit(ROBOT_WAY_ROUND), keep_capturing, ROBOT_KEEP,        arm_capture},
};
// clang-format on

}  // namespace

void robot_rules_apply(RobotTick& t)
{
    for (const RobotRule& rule : RULES) {
        if (!(rule.from & bit(t.s->mode)) || !rule.when(t))
            continue;
        if (rule.to != ROBOT_KEEP)
            t.s->mode = rule.to;
        if (rule.enter)
            rule.enter(t);
    }
}

const char* robot_mode_name(RobotMode mode)
{
    static const char* const names[ROBOT_MODE_COUNT] = {
        "on-gate", "launch", "ride", "hand-over", "capture", "way-round",
        "paddle-round", "walk-back", "walk-on", "walk-only", "no-line",
    };
    return mode >= 0 && mode < ROBOT_MODE_COUNT ? names[mode] : "?";
}
