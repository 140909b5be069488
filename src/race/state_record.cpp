/*
 * Packs a bike's physical state into a fixed-size byte record, restores the bike's bodies from
 * such a record, and keeps a ring of timestamped records for looking up a state at a given tick.
 * Each field is a fraction of a known range stored in 1 to 3 little-endian bytes. state_encode
 * writes version 5. state_apply reads version 4 or 5: it poses the frame, then each child body
 * relative to its parent, then sets the drive state and, when a tick span is given, the velocities
 * from the change since the previous apply. state_interpolate blends two version-5 records, and
 * state_at_tick picks or blends the history entries around a tick.
 */
#include "race/state_record.h"

#include "physics/bike.h"
#include "physics/body_math.h"
#include "physics/rider.h"
#include "track/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The radians-per-second and rpm factors are 60 / (2π) and its inverse.
const double RAD_PER_S_TO_RPM = 9.549296585513721;
const double RPM_TO_RAD_PER_S = 0.10471975511965977;
// Engine speed is stored as a fraction of this in 2 bytes, steps of about 0.5 rpm.
const double MAX_RPM = 32768;
const double RIDER_REACH = 16;  // ft each way the rider offset can store

// Byte offsets of a version-5 record.
enum : int {
    AT_POSITION = 0,     // 3 x 3 bytes
    AT_ORIENTATION = 9,  // 4 x 2 bytes
    AT_STEERING = 17,
    AT_SWINGARM = 18,
    AT_FORK = 19,
    AT_RIDER_OFFSET = 20,       // 3 x 2 bytes
    AT_RIDER_ORIENTATION = 26,  // 4 x 2 bytes
    AT_FRONT_WHEEL = 34,
    AT_REAR_WHEEL = 35,
    AT_DRIVE = 36,
    AT_ENGINE = 37,  // 2 bytes
};
// Version 4 keeps the first 20 bytes and stores the rider as one byte.
enum : int { V4_RIDER_LEAN = 20, V4_FRONT_WHEEL = 21, V4_REAR_WHEEL = 22, V4_DRIVE = 23, V4_ENGINE = 24 };

const int CRASH_MARK = 7;

// Any byte count other than 1 or 2 is treated as 3.
double largest(int bytes) { return bytes == 1 ? 255.0 : bytes == 2 ? 65535.0 : 16777215.0; }

// A fraction in [0, 1] stored little-endian in n bytes. Anything outside
// the range (or not a number) is stored at the nearer end (NaN at 0).
void put(uint8_t* out, int bytes, double f)
{
    // Example: 0.5 in one byte gives floor(127.5) = 127, which reads back as 127/255 ≈ 0.498.
    f = std::isnan(f) ? 0 : clampd(f, 0, 1);
    // A hair over the exact product, so a value a step's exact multiple
    // computed with rounding error still lands on that step.
    uint32_t q = uint32_t(std::fmin(std::floor(f * largest(bytes) + 1e-6), largest(bytes)));
    for (int i = 0; i < bytes; i++)
        out[i] = uint8_t(q >> (8 * i));
}

double get(const uint8_t* in, int bytes)
{
    uint32_t q = 0;
    for (int i = 0; i < bytes; i++)
        q |= uint32_t(in[i]) << (8 * i);
    // Zero reads as exactly 0 and all bits set as exactly 1, so both range ends survive the round
    // trip.
    return q / largest(bytes);
}

// A value in [lo, hi] as a fraction of the range; an empty range stores 0.
double fraction(double v, double lo, double hi)
{
    // The negated test also treats NaN bounds as an empty range.
    if (!(hi > lo))
        return 0;
    return (clampd(v, lo, hi) - lo) / (hi - lo);
}

Vec3 model_point(const BikePoint& p) { return vec3(p.x, p.y, p.z); }

// Each component in [-1, 1] is mapped to [0, 1] in 2 bytes; the decoded quaternion is not
// renormalized.
void put_quaternion(uint8_t* out, const dReal* q)
{
    for (int k = 0; k < 4; k++)
        put(out + 2 * k, 2, (clampd(float(q[k]), -1, 1) + 1) / 2);
}

void get_quaternion(const uint8_t* in, dQuaternion q)
{
    for (int k = 0; k < 4; k++)
        q[k] = 2 * get(in + 2 * k, 2) - 1;
}

int drive_byte(const Bike* b)
{
    // A crash writes 7 in the low three bits and a stage 0 .. 15 in the high nibble. For example,
    // timer 1 gives stage 0 and timer 128 gives (1920 - 15) / 127 = 15.
    int timer = int(b->crash_timer);
    if (timer >= 1) {
        int stage = (timer * 15 - 15) / 127;
        return CRASH_MARK | (stage < 15 ? stage : 15) << 4;
    }
    // Gears fit in the low three bits below the crash mark. Bit 3 is the foot dab, and the high
    // nibble is the throttle truncated to 0 .. 15, e.g. 0.5 gives 7.
    int gear = clampi(b->gear, 0, 6);
    int dab = b->foot_dab > 0 ? 8 : 0;
    double t = b->controls.throttle * 15;
    int throttle = std::isnan(t) ? 0 : int(clampd(t, 0, 15));
    return gear | dab | throttle << 4;
}

// The body's pose set from a point in another body's coordinates and a
// rotation relative to that body's.
void place_on(dBodyID body, dBodyID parent, Vec3 point, const dQuaternion turn)
{
    // The world position is the parent's transform of point, and the orientation is the parent's
    // rotation followed by turn.
    Vec3 p = body_world_point(parent, point);
    dQuaternion q;
    dQMultiply0(q, dBodyGetQuaternion(parent), turn);
    dBodySetPosition(body, p.x, p.y, p.z);
    dBodySetQuaternion(body, q);
}

// The world angular velocity that turns rotation a into b in one tick.
Vec3 turn_rate(const dReal* a, const dReal* b)
{
    dQuaternion d;
    // Flipping the sign keeps the scalar part non-negative, so the angle is the short way round,
    // at most π.
    dQMultiply2(d, b, a);  // b * conj(a)
    if (d[0] < 0)
        for (dReal& c : d)
            c = -c;
    Vec3 axis = vec3(d[1], d[2], d[3]);
    double s = vec3_length(axis);
    // Returns zero for an almost-zero rotation, before dividing by the tiny axis length.
    if (s < 1e-12)
        return vec3(0, 0, 0);
    double angle = 2 * std::atan2(s, d[0]);
    return axis * (angle / (s * TICK_SECONDS));
}

// Steps 1-6: the seven bodies from the record's pose bytes.
void pose_bodies(Bike* b, const StateBounds& bounds, const uint8_t* r, int version)
{
    const BikeModel& m = b->model;
    dBodyID* body = b->body;
    double e = bounds.extent;
    // x and z span 0 .. extent, and height spans min_height .. min_height + extent.
    Vec3 frame_at = vec3(e * get(r + AT_POSITION, 3), bounds.min_height + e * get(r + AT_POSITION + 3, 3),
                         e * get(r + AT_POSITION + 6, 3));
    dQuaternion q;
    get_quaternion(r + AT_ORIENTATION, q);
    dBodySetPosition(body[BODY_FRAME], frame_at.x, frame_at.y, frame_at.z);
    dBodySetQuaternion(body[BODY_FRAME], q);

    Vec3 frame_origin = model_point(m.frame_centre);
    Vec3 steer_origin = model_point(m.steering_head_top);
    Vec3 fork_origin = model_point(m.fork_lower_centre);
    Vec3 swing_origin = model_point(m.swingarm_centre);
    Vec3 pivot = model_point(m.swingarm_pivot);

    // Steering about the steering axis.
    double steer = get(r + AT_STEERING, 1) * (PI / 2) - PI / 4;
    // The steering byte maps to -π/4 .. π/4 about the axis from the fork's lower centre to the
    // steering head top.
    Vec3 axis = steer_origin - fork_origin;
    dQuaternion turn;
    dQFromAxisAndAngle(turn, axis.x, axis.y, axis.z, steer);
    place_on(body[BODY_FORK_UPPER], body[BODY_FRAME], steer_origin - frame_origin, turn);

    // Swingarm about its pivot.
    double s = m.swingarm_travel;
    // The swingarm angle spans -travel .. 0, and the arm is rotated about the x axis through the
    // pivot.
    double swing = get(r + AT_SWINGARM, 1) * s - s;
    Vec3 arm = swing_origin - pivot;
    double c = std::cos(swing), sn = std::sin(swing);
    Vec3 turned = pivot + vec3(arm.x, arm.y * c - arm.z * sn, arm.y * sn + arm.z * c);
    dQFromAxisAndAngle(turn, 1, 0, 0, swing);
    place_on(body[BODY_SWINGARM], body[BODY_FRAME], turned - frame_origin, turn);

    // Fork lower slid along the fork.
    double k = m.fork_travel;
    // The fork slide spans -travel .. 0 along the direction from the steering head top toward the
    // fork's lower centre.
    double slide = get(r + AT_FORK, 1) * k - k;
    Vec3 along = vec3_normalize(fork_origin - steer_origin);
    dQSetIdentity(turn);
    place_on(body[BODY_FORK_LOWER], body[BODY_FORK_UPPER], fork_origin + along * slide - steer_origin, turn);

    // The rider.
    dBodyID rider = body[BODY_RIDER];
    if (version == 5) {
        Vec3 at = frame_at;
        for (int i = 0; i < 3; i++) {
            // Each axis stores an offset of -16 .. 16 ft from the frame position; 2 bytes give
            // steps of about 0.0005 ft.
            double d = get(r + AT_RIDER_OFFSET + 2 * i, 2) * 2 * RIDER_REACH - RIDER_REACH;
            (i == 0 ? at.x : i == 1 ? at.y : at.z) += d;
        }
        get_quaternion(r + AT_RIDER_ORIENTATION, q);
        dBodySetPosition(rider, at.x, at.y, at.z);
        dBodySetQuaternion(rider, q);
    } else {
        // Version 4 stores only a lean fraction between the model's limits, moved along the lean
        // axis; the rider keeps the frame's orientation.
        double lean = m.rider_lean_min + (m.rider_lean_max - m.rider_lean_min) * get(r + V4_RIDER_LEAN, 1);
        Vec3 seat = model_point(m.rider_body) + vec3_normalize(model_point(m.rider_lean_axis)) * lean;
        dQSetIdentity(turn);
        place_on(rider, body[BODY_FRAME], seat - frame_origin, turn);
    }

    // The wheels on their axles.
    int front_at = version == 5 ? int(AT_FRONT_WHEEL) : int(V4_FRONT_WHEEL);
    int rear_at = version == 5 ? int(AT_REAR_WHEEL) : int(V4_REAR_WHEEL);
    // Each wheel byte maps to -π .. π about -x, relative to the body carrying the axle.
    dQFromAxisAndAngle(turn, -1, 0, 0, get(r + front_at, 1) * 2 * PI - PI);
    place_on(body[BODY_FRONT_WHEEL], body[BODY_FORK_LOWER], model_point(m.front_wheel_centre) - fork_origin, turn);
    dQFromAxisAndAngle(turn, -1, 0, 0, get(r + rear_at, 1) * 2 * PI - PI);
    place_on(body[BODY_REAR_WHEEL], body[BODY_SWINGARM], model_point(m.rear_wheel_centre) - swing_origin, turn);
}

// Step 7-9: crash state, gear, throttle, foot and engine.
void apply_drive(Bike* b, int d, double engine_fraction)
{
    // Entering a crash detaches the rider, and leaving one remounts it, so this must run after the
    // bodies are posed.
    bool was_crashed = b->crash_timer >= 1;
    bool dab;
    if ((d & 7) == CRASH_MARK) {
        if (!was_crashed)
            bike_rider_detach(b);
        b->controls.throttle = 0;
        // Inverse of the stage encoding: stage 0 gives timer 1 and stage 15 gives 128.
        b->crash_timer = (d >> 4) * 127 / 15 + 1;
        dab = true;
    } else {
        if (was_crashed)
            bike_rider_remount(b);
        b->crash_timer = 0;
        int gear = std::min(d & 7, 5);
        // The gear is lowered until the model has a positive ratio for it; gear 0 always stops the
        // loop.
        while (gear > 0 && !(b->model.gear_ratio[gear] > 0))
            gear--;
        b->gear = gear;
        b->controls.throttle = clampd((d >> 4) / 15.0, 0, 1);
        dab = (d & 8) != 0;
    }
    // Each call ages the dab by one tick: it falls at 4 per second and, when flagged, rises at 8
    // per second up to 1.
    b->foot_dab = std::fmax(b->foot_dab - 4 * TICK_SECONDS, 0);
    if (dab)
        b->foot_dab = std::fmin(1, b->foot_dab + 8 * TICK_SECONDS);
    // Fraction to rpm to rad/s, the inverse of the encoding.
    b->engine_speed = engine_fraction * MAX_RPM * RPM_TO_RAD_PER_S;
}

}  // namespace

StateBounds state_bounds(const HeightField* hf)
{
    StateBounds bounds;
    bounds.extent = hf->extent;
    bounds.min_height = hf->min_height;
    return bounds;
}

int state_record_size(int version)
{
    // Unknown versions give 0.
    return version == 4 ? STATE_RECORD_V4_SIZE : version == 5 ? STATE_RECORD_SIZE : 0;
}

double state_position_error(const StateBounds& bounds)
{
    // A point is at most one step along each of the three axes from its stored value, so the error
    // is √3 steps.
    return std::sqrt(3.0) * bounds.extent / largest(3);
}

void state_encode(const Bike* b, const StateBounds& bounds, uint8_t out[STATE_RECORD_SIZE])
{
    const BikeModel& m = b->model;
    dBodyID frame = b->body[BODY_FRAME];
    const dReal* p = dBodyGetPosition(frame);
    double e = bounds.extent, h = bounds.min_height;
    // Positions outside the bounds are stored at the nearest edge.
    put(out + AT_POSITION, 3, fraction(float(p[0]), 0, e));
    put(out + AT_POSITION + 3, 3, fraction(float(p[1]), h, h + e));
    put(out + AT_POSITION + 6, 3, fraction(float(p[2]), 0, e));
    put_quaternion(out + AT_ORIENTATION, dBodyGetQuaternion(frame));

    put(out + AT_STEERING, 1, fraction(dJointGetHingeAngle(b->joint[JOINT_STEERING_HEAD]), -PI / 4, PI / 4));
    put(out + AT_SWINGARM, 1, fraction(dJointGetHingeAngle(b->joint[JOINT_SWINGARM_PIVOT]), -m.swingarm_travel, 0));
    put(out + AT_FORK, 1, fraction(dJointGetSliderPosition(b->joint[JOINT_FORK]), -m.fork_travel, 0));

    const dReal* rp = dBodyGetPosition(b->body[BODY_RIDER]);
    // The rider is stored relative to the frame position, so an offset beyond ±16 ft is clamped.
    for (int i = 0; i < 3; i++)
        put(out + AT_RIDER_OFFSET + 2 * i, 2, fraction(float(rp[i]) - float(p[i]), -RIDER_REACH, RIDER_REACH));
    put_quaternion(out + AT_RIDER_ORIENTATION, dBodyGetQuaternion(b->body[BODY_RIDER]));

    put(out + AT_FRONT_WHEEL, 1, fraction(dJointGetHingeAngle(b->joint[JOINT_FRONT_AXLE]), -PI, PI));
    put(out + AT_REAR_WHEEL, 1, fraction(dJointGetHingeAngle(b->joint[JOINT_REAR_AXLE]), -PI, PI));
    out[AT_DRIVE] = uint8_t(drive_byte(b));
    put(out + AT_ENGINE, 2, fraction(b->engine_speed * RAD_PER_S_TO_RPM, 0, MAX_RPM));
}

void state_apply(Bike* b, const StateBounds& bounds, const uint8_t* record, int version, int span, int clock)
{
    if (version != 4 && version != 5)
        return;
    dQuaternion before[BIKE_BODY_COUNT];
    // Previous orientations are copied before the record overwrites them, since turn_rate needs
    // both.
    bool moving = span > 0 && clock > 0;
    if (moving)
        for (int i = 0; i < BIKE_BODY_COUNT; i++)
            dBodyCopyQuaternion(b->body[i], before[i]);

    pose_bodies(b, bounds, record, version);
    int drive = record[version == 5 ? int(AT_DRIVE) : int(V4_DRIVE)];
    apply_drive(b, drive, get(record + (version == 5 ? int(AT_ENGINE) : int(V4_ENGINE)), 2));

    for (int i = 0; i < BIKE_BODY_COUNT; i++) {
        dBodyID body = b->body[i];
        const dReal* p = dBodyGetPosition(body);
        Vec3 now = vec3(float(p[0]), float(p[1]), float(p[2]));
        if (moving) {
            // Linear velocity is the move since the position set by the previous apply, over span
            // ticks; turn_rate gives a rate for one tick, so it is divided by span.
            Vec3 v = (now - b->last_set[i]) * (1 / (span * TICK_SECONDS));
            Vec3 w = turn_rate(before[i], dBodyGetQuaternion(body)) * (1.0 / span);
            dBodySetLinearVel(body, v.x, v.y, v.z);
            dBodySetAngularVel(body, w.x, w.y, w.z);
        }
        // Updated even without velocities, so the next apply measures from this pose.
        b->last_set[i] = now;
    }
}

void state_interpolate(uint8_t out[STATE_RECORD_SIZE], const uint8_t a[STATE_RECORD_SIZE],
                       const uint8_t b[STATE_RECORD_SIZE], double t)
{
    // Fields are blended as fractions and stored again, so the result is rounded down to a step.
    auto blend = [&](int at, int bytes) {
        double fa = get(a + at, bytes), fb = get(b + at, bytes);
        put(out + at, bytes, fa + t * (fb - fa));
    };
    for (int i = 0; i < 3; i++)
        blend(AT_POSITION + 3 * i, 3);
    // Steering, swingarm and fork are the consecutive bytes 17 .. 19.
    for (int at = AT_STEERING; at <= AT_FORK; at++)
        blend(at, 1);
    for (int i = 0; i < 3; i++)
        blend(AT_RIDER_OFFSET + 2 * i, 2);
    blend(AT_ENGINE, 2);

    // The orientations are blended linearly and renormalized, after flipping a into b's
    // hemisphere; a zero-length result stores all components as 0, which is 0.5 in stored form.
    for (int at : {AT_ORIENTATION, AT_RIDER_ORIENTATION}) {
        dQuaternion qa, qb, q;
        get_quaternion(a + at, qa);
        get_quaternion(b + at, qb);
        double dot = 0;
        for (int k = 0; k < 4; k++)
            dot += qa[k] * qb[k];
        double len = 0;
        for (int k = 0; k < 4; k++) {
            double ak = dot < 0 ? -qa[k] : qa[k];
            q[k] = ak + t * (qb[k] - ak);
            len += q[k] * q[k];
        }
        len = std::sqrt(len);
        for (int k = 0; k < 4; k++)
            q[k] = len > 0 ? q[k] / len : 0;
        put_quaternion(out + at, q);
    }

    // A wheel turns the short way forward: up to 7/8 of a turn on, 1/8 back.
    for (int at : {AT_FRONT_WHEEL, AT_REAR_WHEEL}) {
        double fa = get(a + at, 1), fb = get(b + at, 1);
        // Example: fa 0.9 and fb 0.2 give a step of -0.7, which becomes 0.3; at t = 0.5, f is 1.05
        // and wraps to 0.05.
        double step = fb - fa;
        if (step < -0.125)
            step += 1;
        else if (step > 0.875)
            step -= 1;
        double f = fa + t * step;
        if (f < 0)  // through the 0/255 boundary either way
            f += 1;
        else if (f > 1)
            f -= 1;
        put(out + at, 1, f);
    }

    // The high nibble (throttle or crash stage) comes from a. The low nibble is blended and
    // truncated, e.g. gear 2 to gear 4 at t = 0.5 gives 3.
    int la = a[AT_DRIVE] & 15, lb = b[AT_DRIVE] & 15;
    out[AT_DRIVE] = uint8_t((a[AT_DRIVE] & 0xf0) | (int(la + t * (lb - la)) & 15));
}

void state_history_reset(StateHistory* h)
{
    // Stamps of -1 mark slots that were never written.
    for (int& s : h->stamp)
        s = -1;
    std::memset(h->record, 0, sizeof h->record);
    h->newest = 0;
}

void state_history_append(StateHistory* h, int tick, const uint8_t record[STATE_RECORD_SIZE])
{
    // Only a tick equal to the newest stamp is skipped, so a repeated tick is stored once.
    if (h->stamp[h->newest] == tick)
        return;
    h->newest = (h->newest + 1) % STATE_HISTORY_LENGTH;
    h->stamp[h->newest] = tick;
    std::memcpy(h->record[h->newest], record, STATE_RECORD_SIZE);
}

void state_at_tick(const StateHistory* h, int tick, const Bike* live, const StateBounds& bounds,
                   uint8_t out[STATE_RECORD_SIZE])
{
    const int n = STATE_HISTORY_LENGTH;
    int before = -1;
    for (int k = 0; k < n; k++) {
        // Scans from newest to oldest for the first stamp below tick; empty slots stamped -1 also
        // fall below any tick of zero or more.
        int i = ((h->newest - k) % n + n) % n;
        if (h->stamp[i] < tick) {
            before = i;
            break;
        }
    }
    int after = (before + 1) % n;
    // With no usable entry, the live bike's state is encoded, or zeros when there is none.
    if (before < 0 || (h->stamp[before] < 0 && h->stamp[after] < 0)) {
        if (live)
            state_encode(live, bounds, out);
        else
            std::memset(out, 0, STATE_RECORD_SIZE);
        return;
    }
    int sb = h->stamp[before], sc = h->stamp[after];
    // Otherwise: after the newest entry, the newest stands; an after-entry at or before tick, or
    // an empty before-entry, gives the after-entry; out-of-order stamps give the before-entry.
    // Between sb 10 and sc 14, tick 11 interpolates with t = 0.25.
    if (before == h->newest)
        // Past everything the ring holds: the newest state stands. (The
        // entry after the newest is the oldest, or one never written.)
        std::memcpy(out, h->record[before], STATE_RECORD_SIZE);
    else if (sc <= tick || sb < 0)
        std::memcpy(out, h->record[after], STATE_RECORD_SIZE);
    else if (sc <= sb || sb >= tick)
        std::memcpy(out, h->record[before], STATE_RECORD_SIZE);
    else
        state_interpolate(out, h->record[before], h->record[after], double(tick - sb) / (sc - sb));
}
