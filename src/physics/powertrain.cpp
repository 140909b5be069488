// Engine, drivetrain spring, brakes and the control aids of one bike.
#include <cmath>

#include "physics/chassis.h"
#include "physics/powertrain.h"

namespace {

// Rad/s times this gives rpm, since it equals 60/(2π).
const double RPM_PER_RAD_S = 9.549296585513721;
const double DRIVETRAIN_STIFFNESS = 7500;  // ft·lbf/rad at the rear wheel
const double DRIVETRAIN_DAMPING = 0.75;
const double SLIP_SQ = 4;                  // (2 ft/s)^2 of slip: the wheel slides
const double DAB_REFERENCE_SPEED = 5;

// A wheel counts as on the ground while its stored contact depth is positive.
bool touches(const Bike* b, int w) { return b->wheel[w].depth > 0; }

double slip_sq(const Bike* b, int w)
{
    Vec3 s = b->wheel[w].slip;
    return vec3_dot(s, s);
}

Vec3 frame_velocity(const Bike* b)
{
    const dReal* v = dBodyGetLinearVel(b->body[BODY_FRAME]);
    return vec3(v[0], v[1], v[2]);
}

// Clamps into the gear table, then steps down past entries whose ratio is zero or negative; gear 0
// is returned even if its ratio is unusable. For example, a request for gear 5 with ratio[5] = 0
// and ratio[4] = 1.2 gives gear 4.
int usable_gear(const Bike* b, int gear)
{
    gear = clampi(gear, 0, BIKE_GEARS - 1);
    while (gear > 0 && b->model.gear_ratio[gear] <= 0)
        gear--;
    return gear;
}

// Acts on every 32nd tick only and moves at most one gear per call. The rear axle rate times the
// reduction gives the crank speed the wheel implies; for example, 20 rad/s × 10 × 9.549 ≈ 1910
// rpm, which shifts down when that is below the model's down threshold.
void auto_shift(Bike* b, unsigned tick)
{
    if (!b->setup.auto_shift || tick % 32 != 0)
        return;
    // The negated test also returns when the angle is NaN.
    if (!(dJointGetHingeAngle(b->joint[JOINT_SWINGARM_PIVOT]) < -0.01))
        return;  // the rear suspension carries no weight
    if (touches(b, 1) && slip_sq(b, 1) > SLIP_SQ)
        return;  // the rear wheel spins: its speed says nothing about the road
    double rpm_w =
        dJointGetHingeAngleRate(b->joint[JOINT_REAR_AXLE]) * powertrain_reduction(b) * RPM_PER_RAD_S;
    int gear = b->gear;
    if (rpm_w < b->model.auto_shift_down_rpm)
        gear--;
    else if (rpm_w > b->model.auto_shift_up_rpm)
        gear++;
    b->gear = usable_gear(b, gear);
}

// Each brake is an axle hinge motor that aims at zero relative speed, and FMax caps the torque it
// may use. A lever at 0 gives FMax 0, which leaves the wheel free. Antilock drops a brake to 0
// while its wheel is down and sliding.
void brakes(Bike* b)
{
    const BikeSetup& s = b->setup;
    double front = s.brake_torque * b->controls.front_brake;
    if (s.front_antilock && touches(b, 0) && slip_sq(b, 0) > SLIP_SQ)
        front = 0;
    if ((s.stop_wheelies & 2) && touches(b, 0) && !touches(b, 1))
        front = 0;  // no stoppies
    double rear = s.rear_brake_torque * b->controls.rear_brake;
    if (s.rear_antilock && touches(b, 1) && slip_sq(b, 1) > SLIP_SQ)
        rear = 0;
    dJointSetHingeParam(b->joint[JOINT_FRONT_AXLE], dParamVel, 0);
    dJointSetHingeParam(b->joint[JOINT_FRONT_AXLE], dParamFMax, front);
    dJointSetHingeParam(b->joint[JOINT_REAR_AXLE], dParamVel, 0);
    dJointSetHingeParam(b->joint[JOINT_REAR_AXLE], dParamFMax, rear);
}

// Adds a new angular motor in the contact joint group on each call. It drives the frame's spin
// about the world vertical (rel 0 means global axes) towards velocity with at most fmax torque.
void vertical_motor(dBodyID frame, double velocity, double fmax)
{
    dJointID m = dJointCreateAMotor(physics_world(), physics_contact_group());
    dJointAttach(m, frame, nullptr);
    dJointSetAMotorNumAxes(m, 1);
    dJointSetAMotorAxis(m, 0, 0, 0, 1, 0);
    dJointSetAMotorParam(m, dParamVel, velocity);
    dJointSetAMotorParam(m, dParamFMax, fmax);
}

}  // namespace

// The gear is clamped but not skipped as in usable_gear, so a zero ratio yields 0, which
// powertrain_step treats as no drive.
double powertrain_reduction(const Bike* b)
{
    return b->model.gear_ratio[clampi(b->gear, 0, BIKE_GEARS - 1)] * b->model.primary_reduction *
           b->setup.final_ratio;
}

double engine_rpm(const Bike* b) { return b->engine_speed * RPM_PER_RAD_S; }

double engine_torque(const Bike* b)
{
    double rpm = engine_rpm(b);
    // Adding 0.5 and truncating picks the nearest 500 rpm entry: 1240 rpm gives 2.98, so entry 2;
    // 1260 rpm gives 3.02, so entry 3. A non-finite rpm uses entry 0.
    double v = std::isfinite(rpm) ? clampd(rpm * 0.002 + 0.5, 0, BIKE_TORQUE_STEPS - 1) : 0;
    int i = int(v);
    double closed = b->model.closed_torque[i], open = b->model.open_torque[i];
    double t = closed + (open - closed) * b->controls.throttle;
    // The wheelie cut: on the rear wheel alone the engine may brake but not
    // drive while the nose rises.
    if ((b->setup.stop_wheelies & 1) && !touches(b, 0) && touches(b, 1)) {
        const dReal* w = dBodyGetAngularVel(b->body[BODY_FRAME]);
        dVector3 local;
        dBodyVectorFromWorld(b->body[BODY_FRAME], w[0], w[1], w[2], local);
        // local[0] is the frame's spin rate about its own x axis; the cut holds unless that rate
        // is below -0.03125 rad/s.
        if (local[0] > -0.03125)
            t = std::fmin(t, 0.0);
    }
    return t;
}

double clutch_auto_engagement(double lever, double rpm, double auto_clutch_rpm)
{
    if (rpm > auto_clutch_rpm + 2000)
        return lever;
    // With auto_clutch_rpm 3000: at 4000 rpm the result is min(lever, 0.5); at 2500 rpm it is 0;
    // above 5000 rpm it is the lever alone.
    return std::fmin(lever, clampd((rpm - auto_clutch_rpm) / 2000, 0, 1));
}

void powertrain_step(Bike* b, unsigned tick)
{
    auto_shift(b, tick);
    double T = engine_torque(b);
    double N = powertrain_reduction(b);
    // With no usable reduction (neutral, a zero ratio or NaN), the engine speed and the drive
    // angle stay as they are and only the brakes are set.
    if (!(N > 0)) {
        brakes(b);
        return;
    }
    dJointID axle = b->joint[JOINT_REAR_AXLE];
    double axle_angle = dJointGetHingeAngle(axle);
    double axle_rate = dJointGetHingeAngleRate(axle);
    // Wind-up of the spring between the engine side, kept in wheel-turn angle as drive_angle, and
    // the axle, wrapped into (-π, π].
    double theta = b->drive_angle - axle_angle;
    if (theta > M_PI)
        theta -= 2 * M_PI;
    else if (theta <= -M_PI)
        theta += 2 * M_PI;

    double e = clutch_auto_engagement(b->controls.clutch, engine_rpm(b), b->setup.auto_clutch_rpm);
    // The damping acts on the slip between engine speed and axle speed scaled up to the crank.
    double tc = DRIVETRAIN_STIFFNESS * theta + DRIVETRAIN_DAMPING * (b->engine_speed - axle_rate * N);
    if (tc < 0)
        e = b->controls.clutch;  // the engine always brakes through a closed clutch
    // Wind-up is held to e·π/4, which is 45° at full engagement. At e = 0 drive_angle is pulled
    // onto the axle angle, so the spring carries nothing.
    double limit = e * (M_PI / 4);
    if (theta > limit)
        b->drive_angle = axle_angle + limit;
    else if (theta < -limit)
        b->drive_angle = axle_angle - limit;
    // The torque passed on goes with the square of engagement: e = 0.5 passes a quarter. It acts
    // equal and opposite on wheel and frame about their own x axes.
    double tt = tc * e * e;
    dBodyAddRelTorque(b->body[BODY_REAR_WHEEL], -tt, 0, 0);
    dBodyAddRelTorque(b->body[BODY_FRAME], tt, 0, 0);

    // The engine's own torque minus the reaction reflected through N is integrated over one tick.
    // drive_angle then advances by the engine's turn divided by N.
    double alpha = (T - tt / N) / b->model.engine_inertia;
    b->engine_speed += alpha * TICK_SECONDS;
    b->drive_angle = angle_wrap_pi(b->drive_angle + b->engine_speed * TICK_SECONDS / N);
    brakes(b);
}

void push_toward(dBodyID body, double strength, Vec3 target)
{
    const dReal* v = dBodyGetLinearVel(body);
    Vec3 d = vec3(v[0], v[1], v[2]) - target;
    double len_sq = vec3_dot(d, d);
    // 1/16 is 0.25², so a velocity error under 0.25 ft/s gets no push.
    if (len_sq < 1.0 / 16)
        return;
    double len = std::sqrt(len_sq);
    // The gain ramps from 0 at 0.25 ft/s to full at 1.5 ft/s; an error of 1 ft/s gets
    // 0.6·strength. The force opposes the error in x and z only.
    double k = clampd((len - 0.25) * 0.8, 0, 1) * strength / len;
    dBodyAddForce(body, -d.x * k, 0, -d.z * k);
}

void rider_aids_step(Bike* b, unsigned tick)
{
    BikeControls& c = b->controls;
    dBodyID frame = b->body[BODY_FRAME];
    double speed = vec3_length(frame_velocity(b));
    bool locked = bike_controls_locked(b);
    // Backing up: the frame's velocity is pushed along its own z axis, scaled by a pulse between 0
    // and 4 that follows a sine of tick%128. The vertical motor turns it at -steer·π/4 rad/s. The
    // dab aid below is skipped.
    if (c.back_up > 0 && speed < DAB_REFERENCE_SPEED) {
        c.sit_dab = locked ? 0 : 1;
        const dReal* r = dBodyGetRotation(frame);
        Vec3 back = vec3(r[2], r[6], r[10]);
        double pulse = 2 * (1 + std::sin((tick % 128) * 0.049473900056532176));
        push_toward(frame, 2000, back * pulse);
        vertical_motor(frame, -c.steer * (M_PI / 4), 2000);
        return;
    }
    if (!b->setup.auto_dab || speed > b->setup.max_dab_speed)
        return;
    bool driving = c.throttle != 0 && c.clutch != 0;
    // Driving at or above the reference speed with a lean within the threshold needs no aid.
    if (driving && speed >= DAB_REFERENCE_SPEED &&
        !(std::fabs(body_roll(frame)) > 0.19634954084936207))
        return;
    double md = b->setup.max_dab_speed;
    // Only raises sit_dab: at speed 0 it becomes 1, and at half max_dab_speed at least 0.5.
    c.sit_dab = locked ? 0 : std::fmax(c.sit_dab, clampd(1 - speed / md, 0, 1));
    // When stopped and not driving with both wheels down, both brakes are held and the horizontal
    // velocity is damped towards zero.
    if (speed < DAB_REFERENCE_SPEED && !driving && touches(b, 0) && touches(b, 1)) {
        c.front_brake = 1;
        c.rear_brake = 1;
        push_toward(frame, 1000, vec3(0, 0, 0));
    }
}
