// The bike step and the chassis forces: rider body springs, fork and shock,
// steering (normal and arcade) with its balance assists, steering damping
// and the joint balance.
#include <cmath>
#include <cstring>

#include "physics/chassis.h"

#include "physics/body_math.h"
#include "physics/contact.h"
#include "physics/powertrain.h"
#include "physics/rider.h"

namespace {

// Used as the target speed of the fork and shock motors, signed like the wanted force, so the
// motor's FMax becomes the force it applies.
const double MOTOR_SPEED = 1000;     // a motor this fast always pushes with its full force
const double FORK_AIR_SPRING = 82.46169;  // lbf, the closed air volume of the fork
// Replaces both kp and kd once the rider's offset leaves its range, so the spring also damps
// there.
const double RIDER_STIFF = 2500;     // rider springs beyond their comfortable range

Vec3 build(BikePoint p) { return vec3(p.x, p.y, p.z); }

// A one-sided spring between rider and frame pushing the rider along n,
// as stiff and damped as a soft contact with these constants would be. It
// is applied as a force, integrated implicitly over the tick with the
// pair's reduced mass (what the contact solver would do), because as an
// extra constraint between two bodies that the rider mount already ties
// together it leaves the solver's system singular and the step then drops
// the other contacts.
void rider_spring(dBodyID rider, dBodyID frame, Vec3 pos, Vec3 n, double depth, double kp, double kd)
{
    if (kp + kd <= 0)
        return;
    dMass mr, mf;
    dBodyGetMass(rider, &mr);
    dBodyGetMass(frame, &mf);
    // Reduced mass of the pair. For example, a 150 lb rider on a 300 lb frame gives 100.
    double m = mr.mass * mf.mass / (mr.mass + mf.mass);
    dVector3 vf;
    dBodyGetPointVel(frame, pos.x, pos.y, pos.z, vf);
    Vec3 rel = ode_vec(dBodyGetLinearVel(rider)) - ode_vec(vf);
    double v = vec3_dot(rel, n);  // > 0: the rider already moves the way he is pushed
    double h = TICK_SECONDS;
    // Implicit spring-damper over one tick. With non-negative gains the denominator is at least 1,
    // so the force never exceeds the explicit kp·depth − kd·v.
    double f = (kp * depth - kd * v) / (1 + h * kd / m + h * h * kp / m);
    // One-sided: a result that would pull (damping outweighing the spring) is dropped.
    if (f <= 0)
        return;
    Vec3 fn = n * f;
    // Equal and opposite forces at one point, so the pair's total momentum is unchanged.
    dBodyAddForceAtPos(rider, fn.x, fn.y, fn.z, pos.x, pos.y, pos.z);
    dBodyAddForceAtPos(frame, -fn.x, -fn.y, -fn.z, pos.x, pos.y, pos.z);
}

// Holds the rider near his seat; sitting lowers him, leaning moves him
// along the bike.
void rider_body_springs(Bike* b)
{
    const BikeModel& m = b->model;
    const BikeSetup& s = b->setup;
    dBodyID frame = b->body[BODY_FRAME], rider = b->body[BODY_RIDER];
    Vec3 rider_pos = ode_vec(dBodyGetPosition(rider));
    // The rest point is the model's rider_body point relative to the frame centre, carried into
    // world space with the frame's pose.
    Vec3 rest = body_world_point(frame, build(m.rider_body) - build(m.frame_centre));
    Vec3 d = rest - rider_pos;
    Vec3 ay = body_world_vector(frame, vec3(0, 1, 0));
    Vec3 az = body_world_vector(frame, vec3(0, 0, 1));
    // vy and vz are the rider-to-rest offset along the frame's up and long axes; positive vy means
    // the rest point is above the rider.
    double vy = vec3_dot(d, ay), vz = vec3_dot(d, az);
    double sit = b->controls.sit_dab;

    // Sitting (sit_dab 1) lets the whole vertical offset shift the long-axis target, standing
    // half, and lean subtracts. For example, vy 0.2, sit 1 and lean 0.3 give −0.1.
    double target = clampd(vy * (0.5 + 0.5 * sit) - b->controls.lean, -0.75, 0.75);
    double e = vz - target;
    // Stiffness grows with the error: rider_zspring 1 and |e| 0.5 give 650. There is no damping
    // inside the range.
    double kp = 600 * s.rider_zspring + 100 * std::fabs(e), kd = 0;
    if (vz < -0.75 || vz > 0.75)
        kp = kd = RIDER_STIFF;
    // rider_spring only pushes along n by a positive depth, so the sign of e picks the direction.
    rider_spring(rider, frame, rider_pos, e < 0 ? -az : az, std::fabs(e), kp, kd);

    // Zero at vy = 0.5·sit − 0.125, so standing holds the rider 0.125 above the rest point and
    // sitting 0.375 below it. Positive depth pushes him up.
    double depth = vy + 0.125 - 0.5 * sit;
    kp = 400 * s.rider_yspring;
    kd = 100 * s.rider_ydamping;
    if (vy > 0.5 || vy < -0.75)
        kp = kd = RIDER_STIFF;
    rider_spring(rider, frame, rider_pos, depth < 0 ? -ay : ay, std::fabs(depth), kp, kd);
}

void fork_and_shock(Bike* b)
{
    dJointID fork = b->joint[JOINT_FORK];
    double f = fork_force(b, dJointGetSliderPosition(fork), dJointGetSliderPositionRate(fork));
    // The wanted force becomes FMax and its sign picks the direction of the out-of-reach target
    // speed; the shock hinge below is driven the same way.
    dJointSetSliderParam(fork, dParamVel, f >= 0 ? MOTOR_SPEED : -MOTOR_SPEED);
    dJointSetSliderParam(fork, dParamFMax, std::fabs(f));

    dJointID pivot = b->joint[JOINT_SWINGARM_PIVOT];
    double q = shock_torque(b, dJointGetHingeAngle(pivot), dJointGetHingeAngleRate(pivot));
    dJointSetHingeParam(pivot, dParamVel, q >= 0 ? MOTOR_SPEED : -MOTOR_SPEED);
    dJointSetHingeParam(pivot, dParamFMax, std::fabs(q));
}

// Torque about the steering axis: positive turns the front wheel left.
void apply_steering_torque(Bike* b, double t)
{
    // Steering axis in frame coordinates, from the lower fork centre up to the steering head top.
    Vec3 axis = vec3_normalize(build(b->model.steering_head_top) - build(b->model.fork_lower_centre));
    Vec3 a = body_world_vector(b->body[BODY_FRAME], axis) * t;
    // Torque on the front wheel with its reaction on the frame, so the pair adds no net torque to
    // the bike.
    dBodyAddTorque(b->body[BODY_FRONT_WHEEL], a.x, a.y, a.z);
    dBodyAddTorque(b->body[BODY_FRAME], -a.x, -a.y, -a.z);
}

bool front_rolling(const Bike* b)
{
    // Needs the front tyre to have found ground this tick (tyre_contact sets depth) and the axle
    // to turn faster than π/4 rad/s in the positive sense.
    return b->wheel[0].depth > 0 &&
           dJointGetHingeAngleRate(b->joint[JOINT_FRONT_AXLE]) > M_PI / 4;
}

void normal_steering(Bike* b)
{
    const BikeSetup& s = b->setup;
    double k = s.steering_strength, direct = s.direct_steering, steer = b->controls.steer;
    double drive = k * steer * direct;
    double base;
    if (front_rolling(b)) {
        // Once the wheel rolls, landing_factor falls linearly from land_damping_factor to 1 over
        // land_damping_falloff seconds. For example, factor 3 and falloff 0.5 s lose 4 per second.
        // A falloff of 0 or less ends it at once.
        if (b->landing_factor > 1) {
            if (s.land_damping_falloff > 0)
                b->landing_factor -= (s.land_damping_factor - 1) * TICK_SECONDS / s.land_damping_falloff;
            else
                b->landing_factor = 1;
            if (b->landing_factor < 1)
                b->landing_factor = 1;
        }
        double wz = bike_roll_rate(b);
        double damping = wz * s.roll_damping * b->landing_factor;
        double v = vec3_length(ode_vec(dBodyGetLinearVel(b->body[BODY_FRAME])));
        double roll = body_roll(b->body[BODY_FRAME]);
        double level = roll * s.leveling;
        // Below slow_damping_speed, damping and levelling scale linearly from slow_damping_factor
        // at rest to 1 at that speed. A factor of 2 at half that speed gives 1.5.
        if (v < s.slow_damping_speed) {
            double f = s.slow_damping_factor;
            double boost = f + (v / s.slow_damping_speed) * (1 - f);
            damping *= boost;
            level *= boost;
        }
        // Falling further beyond the limit: damp much harder.
        if (((wz > 0 && roll > 0) || (wz < 0 && roll < 0)) && std::fabs(roll) > s.roll_limit_angle)
            damping *= 1 + (std::fabs(roll) - s.roll_limit_angle) * s.roll_limit_factor;
        base = level + damping;
        // When steering is not fully direct, a lean controller acts: the input commands a lean of
        // −steer·l, and c is 2.5 times the lean error.
        if (direct < 1) {
            double l = steer_commanded_lean(b, v);
            double c = (-steer * l - roll) * 2.5;
            bool upright_ward = (c > 0 && roll < 0) || (c < 0 && roll > 0);
            // A correction towards upright may be larger than one leaning the bike further.
            double cap = upright_ward ? 9.817477 : 3.926991;
            c = clampd(c, -cap, cap);
            // m is zero while the roll rate lies within 0.125 of c, else 4 times the excess,
            // capped at ±1. For example, c 1 and wz 0.5 give 4·(0.5 − 0.875) = −1.5, clamped to
            // −1.
            double m = clampd(4 * (wz - (c - clampd(c - wz, -0.125, 0.125))), -1, 1);
            // With direct 0 only the controller's m·k drives; with direct 1 the direct drive is
            // left unchanged.
            drive = m * k + (drive - m * k) * direct;
        }
    } else {
        // Re-arms the landing boost while not rolling; a spring of 50 per radian centres the
        // steering.
        b->landing_factor = s.land_damping_factor;
        base = -50 * dJointGetHingeAngle(b->joint[JOINT_STEERING_HEAD]);  // centring
    }
    // After the 1.5 gain, the torque is capped by the lower of grip and max_steering_force.
    double limit = std::fmin(b->grip, s.max_steering_force);
    apply_steering_torque(b, clampd((base + drive) * 1.5, -limit, limit));
}

// Arcade physics: the bike is leaned straight to the commanded angle and
// the front wheel follows the direction it is moving.
void arcade_steering(Bike* b)
{
    const BikeSetup& s = b->setup;
    dBodyID frame = b->body[BODY_FRAME];
    double steer = b->controls.steer;
    double roll = body_roll(frame);
    // Maps roll_damping 40..80 onto 0..1.
    double n = clampd((s.roll_damping - 40) * 0.025, 0, 1);
    double goal = -steer * M_PI / 4;
    // The error counts up to 0.0625 rad, so the rate peaks at 1.5 rad/s with n 0 and 1 rad/s with
    // n 1. An error of 0.03 with n 0 gives 0.72.
    double rate = (1.5 - 0.5 * n) * std::fmin(std::fabs(roll - goal), 0.0625) * 16;
    if (goal < roll)
        rate = -rate;
    Vec3 z = body_world_vector(frame, vec3(0, 0, 1));
    // Made anew each call in the contact group, this one-axis motor between frame and static world
    // turns the frame about its long axis at that rate, with up to 1000.
    dJointID m = dJointCreateAMotor(physics_world(), physics_contact_group());
    dJointAttach(m, frame, nullptr);
    dJointSetAMotorNumAxes(m, 1);
    dJointSetAMotorAxis(m, 0, 0, z.x, z.y, z.z);
    dJointSetAMotorParam(m, dParamVel, rate);
    dJointSetAMotorParam(m, dParamFMax, 1000);

    apply_steering_torque(b, steer_servo(b, steer) * s.steering_strength);

    // Tail damping: a drag 20 ft behind the frame keeps the bike pointing
    // where it goes.
    dVector3 tv;
    dBodyGetRelPointVel(frame, 0, 0, 20, tv);
    dBodyAddForceAtRelPos(frame, -0.25 * tv[0], -0.25 * tv[1], -0.25 * tv[2], 0, 0, 20);
}

void steering_damping(Bike* b)
{
    dBodyID wheel = b->body[BODY_FRONT_WHEEL];
    Vec3 w = ode_vec(dBodyGetAngularVel(wheel));
    Vec3 a = body_world_vector(wheel, b->wheel[0].axle);
    // a·(a·w) − w is minus the spin not about the axle, so only steering and wobble are damped.
    Vec3 t = (a * vec3_dot(a, w) - w) * b->setup.steering_damping;
    dBodyAddTorque(wheel, t.x, t.y, t.z);
    dBodyAddTorque(b->body[BODY_FRAME], -t.x, -t.y, -t.z);
}

}  // namespace

double steer_servo(const Bike* b, double steer)
{
    const dReal* fv = dBodyGetLinearVel(b->body[BODY_FRONT_WHEEL]);
    double alpha = 0;
    // Below 1 ft/s the travel angle stays 0.
    if (fv[0] * fv[0] + fv[1] * fv[1] + fv[2] * fv[2] >= 1) {
        dVector3 local;
        dBodyVectorFromWorld(b->body[BODY_FORK_UPPER], fv[0], fv[1], fv[2], local);
        // Angle of the wheel's velocity in the upper fork's x–z plane from its −z axis; motion
        // along −z gives 0.
        alpha = -std::atan2(local[0], -local[2]);
    }
    dJointID head = b->joint[JOINT_STEERING_HEAD];
    double psi = dJointGetHingeAngle(head), psi_rate = dJointGetHingeAngleRate(head);
    double e = alpha - 0.5 * steer - psi;
    double d;
    // A large negative error asks for a fixed −1.75 rad/s; positive errors are capped at 0.25.
    if (e < -0.25) {
        d = -1.75 - psi_rate;
    } else {
        e = std::fmin(e, 0.25);
        // Outside a ±0.03125 dead band the wanted rate is 8 per radian of excess, less the current
        // rate. For example, e 0.1 at rest gives 0.55.
        if (e > 0.03125)
            d = 8 * (e - 0.03125) - psi_rate;
        else if (e < -0.03125)
            d = 8 * (e + 0.03125) - psi_rate;
        else
            d = -psi_rate;
    }
    // 1/2400 is taken off before halving and clamping, so 0.55 becomes about 0.275.
    const double dead = 1.0 / 2400;
    if (std::fabs(d) <= dead)
        return 0;
    return clampd((d > 0 ? d - dead : d + dead) * 0.5, -2.0 / 3, 2.0 / 3);
}

double body_roll(dBodyID body)
{
    const dReal* r = dBodyGetRotation(body);
    Vec3 u = vec3(r[1], r[5], r[9]);       // the body's up axis
    double fx = -r[2], fz = -r[10];        // its forward axis, horizontal part
    double len = std::sqrt(fx * fx + fz * fz);
    if (len > 0) {
        fx /= len;
        fz /= len;
    }
    // h is the up axis's component along the horizontal side direction, so h 0 gives roll 0 and h
    // 1 gives −π/2. A vertical forward axis also gives 0.
    double h = u.z * fx - u.x * fz;
    return std::acos(clampd(h, -1, 1)) - M_PI / 2;
}

double bike_roll_rate(const Bike* b)
{
    const dReal* w = dBodyGetAngularVel(b->body[BODY_FRAME]);
    dVector3 local;
    dBodyVectorFromWorld(b->body[BODY_FRAME], w[0], w[1], w[2], local);
    return local[2];
}

double fork_force(const Bike* b, double x, double v)
{
    const BikeSetup& s = b->setup;
    double travel = b->model.fork_travel;
    // Extending (v ≥ 0) uses rebound damping; compressing uses compression damping.
    double c = v >= 0 ? s.fork_rebound : s.fork_compression;
    double squeeze = clampd(-x, 0, travel);
    double air = travel + s.fork_oil_level;
    // The air term grows as the squeeze nears the air length. For example, air 1.5 and squeeze
    // 0.75 give one FORK_AIR_SPRING.
    double f = (s.fork_preload - x) * s.fork_spring_rate - c * v +
               FORK_AIR_SPRING * (air / (air - squeeze) - 1);
    // Zero at full extension, full after travel/32 of compression, half at −travel/64.
    return f * clampd(x / (-travel / 32), 0, 1);
}

double shock_torque(const Bike* b, double angle, double rate)
{
    const BikeSetup& s = b->setup;
    double travel = b->model.swingarm_travel;
    double r0 = b->model.shock_leverage[0], r1 = b->model.shock_leverage[1];
    double used = -angle / travel;
    double r = r0 + (r1 - r0) * used / travel;
    // y is r integrated over used from 0. The spring acts through r, the damper through r².
    double y = r0 * used + (r1 - r0) * used * used / (2 * travel);
    double c = rate >= 0 ? s.shock_rebound : s.shock_compression;
    double q = r * (y + s.shock_preload) * s.shock_spring_rate + r * r * (-c * rate);
    return q * clampd(angle / (-travel / 32), 0, 1);
}

double steer_commanded_lean(const Bike* b, double v)
{
    double limit = b->setup.roll_limit_angle, md = b->setup.max_dab_speed;
    double md2 = md * md;
    // For example, max_dab_speed 30 and v 15 give q 0.75 and about 0.68·roll_limit_angle.
    if (v <= 15) {
        double q = 1 - v * v / md2;
        return limit * (1 - q * q * q * q);
    }
    // Grows with v² from roll_limit_angle to 2π, and stays at 2π above max_dab_speed.
    if (v < md)
        return limit + (v * v - 225) / (md2 - 225) * (2 * M_PI - limit);
    return 2 * M_PI;
}

void bike_joint_balance(Bike* b)
{
    // Skipped for two steps after a reset and while the controls are locked.
    if (b->steps_since_reset < 2 || bike_controls_locked(b))
        return;
    // One joint lacking a body skips the whole balance, as the loop reads both bodies.
    for (dJointID j : b->joint)
        if (!dJointGetBody(j, 0) || !dJointGetBody(j, 1))
            return;
    Vec3 pf = ode_vec(dBodyGetPosition(b->body[BODY_FRAME]));
    Vec3 force = {0, 0, 0}, torque = {0, 0, 0};
    // Sums each joint's forces on both bodies, and their torques plus moments about the frame's
    // position taken from each body's centre.
    for (int i = 0; i < BIKE_JOINT_COUNT; i++) {
        const dJointFeedback& fb = b->feedback[i];
        Vec3 f1 = ode_vec(fb.f1), f2 = ode_vec(fb.f2);
        Vec3 p1 = ode_vec(dBodyGetPosition(dJointGetBody(b->joint[i], 0)));
        Vec3 p2 = ode_vec(dBodyGetPosition(dJointGetBody(b->joint[i], 1)));
        force += f1 + f2;
        torque += ode_vec(fb.t1) + ode_vec(fb.t2) + vec3_cross(p1 - pf, f1) + vec3_cross(p2 - pf, f2);
    }
    // Removed on the frame alone.
    dBodyAddForce(b->body[BODY_FRAME], -force.x, -force.y, -force.z);
    dBodyAddTorque(b->body[BODY_FRAME], -torque.x, -torque.y, -torque.z);
}

void bike_ride_state_reset(Bike* b)
{
    const BikeModel& m = b->model;
    for (int k = 0; k < 2; k++) {
        WheelContact& w = b->wheel[k];
        // Clears the record, feedback block included, before setting the fields that must not be
        // zero.
        std::memset(&w, 0, sizeof w);
        w.body = b->body[k == 0 ? BODY_FRONT_WHEEL : BODY_REAR_WHEEL];
        w.axle = vec3(1, 0, 0);
        w.ring_radius = k == 0 ? m.front_ring_radius : m.rear_ring_radius;
        w.section_radius = k == 0 ? m.front_section_radius : m.rear_section_radius;
        w.normal = vec3(0, 1, 0);
    }
    b->drive_angle = 0;
    // Starts at 1000, the most the ground pass's bail-out test allows.
    b->grip = 1000;
    b->landing_factor = 1;
    b->steps_since_reset = 0;
    b->bail_out_requested = false;
    b->object_touch_parts = 0;
    for (int k = 0; k < 2; k++)
        b->foot_position[k] = b->foot_velocity[k] = vec3(0, 0, 0);
    b->foot_dab = 0;
    b->last_bike_contact_tick = -1;
    for (Vec3& v : b->rider_velocity_ring)
        v = vec3(0, 0, 0);
    b->rider_velocity_index = 0;
}

void bike_step(Bike* b, bool simulate, unsigned tick)
{
    // A bike moved from outside gets no forces: its accumulated ones are cleared before the next
    // world step.
    if (!simulate) {
        for (dBodyID body : b->body) {
            dBodySetForce(body, 0, 0, 0);
            dBodySetTorque(body, 0, 0, 0);
        }
        return;
    }
    bike_grip_update(b);
    bike_bail_checks(b);
    if (b->crash_timer > 0)
        bike_detached_step(b);

    // rider_aids_step may change the controls; only the brakes and sit_dab are restored, after the
    // foot step.
    BikeControls saved = b->controls;
    rider_aids_step(b, tick);
    // A thrown rider hangs on his ropes only; the seat springs wait for him.
    if (!bike_controls_locked(b))
        rider_body_springs(b);
    // With ERP 0 the mount yields only through CFM, e.g. 1/35 for rider_zdamping 1.
    dJointSetHinge2Param(b->joint[JOINT_RIDER_MOUNT], dParamSuspensionERP, 0);
    dJointSetHinge2Param(b->joint[JOINT_RIDER_MOUNT], dParamSuspensionCFM,
                         1 / (30 * b->setup.rider_zdamping + 5));
    fork_and_shock(b);
    // Arcade steering runs even with locked controls; normal steering does not.
    if (b->setup.arcade)
        arcade_steering(b);
    else if (!bike_controls_locked(b))
        normal_steering(b);
    powertrain_step(b, tick);
    steering_damping(b);
    bike_joint_balance(b);
    bike_foot_step(b);
    b->controls.front_brake = saved.front_brake;
    b->controls.rear_brake = saved.rear_brake;
    b->controls.sit_dab = saved.sit_dab;
    bike_feet_step(b);
    rider_velocity_record(b);
    // bike_joint_balance waits until this reaches 2.
    b->steps_since_reset++;
}
