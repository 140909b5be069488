// The robot controller's inner parts, shared by its files: the record one
// tick works on, what the robot senses, the rules that move it between
// modes, and one function per mode writing the bike's controls.
#pragma once
#include "physics/bike.h"
#include "robots/robot.h"

// Times in seconds and distances in feet the rules and modes share.
constexpr double ROBOT_STALL_TIME = 3;       // riding without a point reached this long is a stall
constexpr double ROBOT_WAIT_LIMIT = 10;      // waiting (behind a stopped rider, lifting the bike) no longer than this is no stall
constexpr double ROBOT_WALK_ONLY_TIME = 19;  // without a point this long the capture only walks the bike
constexpr double ROBOT_GIVE_UP_TIME = 40;    // without a point this long the capture gives its point up
constexpr double ROBOT_TOUCH_TIME = 0.5;     // an object touched this recently is still against the bike
constexpr double ROBOT_PINNED_TIME = 2;      // pinned against an object this long, the bike is walked back off it
constexpr double ROBOT_STILL_TIME = 2;       // held still this long with nothing touched, the bike is walked on
constexpr double ROBOT_WALK_PACE = 5;        // ft/s: slower than this a lean does not turn the bike
constexpr int ROBOT_CAPTURE_POINTS = 3;      // points the capture steers for before riding again

// Modes as bits of a set, and the sets the rules and counters share.
constexpr unsigned robot_mode_bit(RobotMode m)
{
    return 1u << unsigned(m);
}
// The capture's modes in which the bike is ridden.
constexpr unsigned ROBOT_RIDING_CAPTURE =
    robot_mode_bit(ROBOT_CAPTURE) | robot_mode_bit(ROBOT_WAY_ROUND) | robot_mode_bit(ROBOT_PADDLE_ROUND);
// The capture's walks to its point.
constexpr unsigned ROBOT_WALKING = robot_mode_bit(ROBOT_WALK_ON) | robot_mode_bit(ROBOT_WALK_ONLY);

// What the robot senses of its bike, measured once a tick before its
// rules are checked.
struct RobotSense {
    Vec3 position, velocity;  // frame
    Vec3 forward;             // the frame's heading (its -z axis)
    Vec3 direction;           // unit velocity; (0, 0, -1) at rest
    Vec3 side;                // horizontal, square to direction, to its right
    double speed;             // length of velocity, ft/s
    double roll, roll_rate;   // the frame's lean and its rate, radians and rad/s
    double pitch_rate;        // frame angular velocity about its x axis
    bool crashed;             // the rider is off the bike
    bool on_ground;           // either wheel touches the ground
    bool pinned;              // below 1 ft/s with a track object touched within ROBOT_TOUCH_TIME
};

// How riding sees its line this tick; filled only while it rides and has
// not stalled.
struct RobotRideView {
    RobotProgress at;     // where along the buffer
    double target;        // speed target at that point, lowered to make way for the rider ahead
    double takeoff_time;  // seconds to the next airborne stretch, or 1000000
    int takeoff;          // its first point, or -1
    double load;          // the tyres' load in g less one, at least 1
    bool straight;        // no lean: the current path is a straight line
    double rho;           // current turn radius along side (0 when straight)
};

// What one tick of one robot works on.
struct RobotTick {
    RobotContext* c;        // what it sees besides its bike; never null
    int slot;               // its start slot
    Bike* b;                // its bike; never null
    RobotState* s;          // the controller's state, its mode in s->mode
    LineRider* r;           // its buffer of line points and remembered lines
    const RaceProgress* p;  // its gates passed
    RobotSense sense;       // measured after the bike's object contacts were noted
    RobotStart start;       // the start's step, taken while there are points to ride
    RobotRideView ride;     // see RobotRideView
};

inline double robot_seconds_since(int clock, int tick)
{
    return (clock - tick) * TICK_SECONDS;
}
// Whole ticks in a time; the controller's times are multiples of a tick.
inline int robot_ticks(double seconds)
{
    return int(seconds * TICKS_PER_SECOND);
}
inline double robot_since_point(const RobotTick& t)
{
    return robot_seconds_since(t.c->clock, t.s->last_advance);
}

double robot_horizontal_distance(Vec3 a, Vec3 b);
inline bool robot_crashed(const Bike* b)
{
    return b->crash_timer >= 1;
}
// The drive controls for a target speed, and writing them.
RobotDriveInput robot_drive_input(const Bike* b, const RobotSense& m, double target);
void robot_write_drive(Bike* b, const RobotDriveOutput& o);
// How fast the rear tyre slips over the ground, 0 with the wheel in the air.
double robot_rear_slip(const Bike* b);
// The buffer point the robot makes for next.
Vec3 robot_next_point(const RobotTick& t);
// What the capture heads for: the way round while it follows one, else
// the next point.
bool robot_on_way_round(const RobotTick& t);
Vec3 robot_target(const RobotTick& t);
// How far a point lies off the frame's heading, seen from above, radians.
double robot_heading_angle(const Bike* b, Vec3 point);
// Whether a point more than 4 ft away lies further than `angle` off the
// frame's heading, seen from above.
bool robot_heading_off(const Bike* b, Vec3 point, double angle);
// The rider to make way for: overlapping footprints, further ahead of us
// than we are of him, the nearest; null when none.
const Bike* robot_rider_in_the_way(const RobotContext* c, const Bike* self, const RobotSense& m);
// Whether the bike has come to the end of its side step or leg.
bool robot_way_reached(const RobotTick& t);

// Moves t.s->mode by the rules, running the on-enter action of each rule
// that applies (robot_rules.cpp).
void robot_rules_apply(RobotTick& t);

// Riding's view of its line (robot_ride.cpp).
RobotRideView robot_ride_view(const RobotTick& t);
// Makes way for the rider ahead: lowers t.ride.target, counts a wait
// behind a stopped rider as progress, and forgets the lines of segments
// ridden behind traffic.
void robot_ride_make_way(RobotTick& t);
// How far the frame is, across the ground, from the line round point n.
double robot_line_offset(const std::vector<LinePoint>& b, long n, Vec3 at);
// The capture's steering for the arm rule: the target in frame
// coordinates, and whether a jump is near enough to keep the capture on.
Vec3 robot_capture_local(const RobotTick& t, Vec3 target);
bool robot_capture_jump_near(const RobotTick& t);

// The way round objects (robot_capture.cpp): looked at, from the front
// wheel, for objects between the bike and its point; a leg found on the
// map replaces a side step or a leg done, and a clear way ends a leg.
void robot_way_look(RobotTick& t);
// The side step after a walk back: 18 ft to one side of the way to the point.
void robot_way_side_step(RobotTick& t);

// One function per mode writing the controls.
void robot_mode_ride(RobotTick& t);
void robot_mode_capture(RobotTick& t);
void robot_mode_way_round(RobotTick& t);
void robot_mode_paddle_round(RobotTick& t);
void robot_mode_walk_back(RobotTick& t);
void robot_mode_walk_on(RobotTick& t);
