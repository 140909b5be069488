/*
 * Builds camera frames from an eye and a target, and keeps the state of three moving cameras: a
 * chase camera behind the player, an orbiting chase camera steered by the control channels, and a
 * free-flying camera. The step functions run once per tick of TICK_SECONDS and change only their
 * own state struct; the view functions turn that state into a Camera through camera_look_at. Both
 * chase views and the free camera's step lift the eye above ground_height_averaged, which smooths
 * the height field over a disc so the eye does not jump over single bumps.
 */
#include "core/cameras.h"

#include "track/terrain.h"

#include <algorithm>
#include <cmath>

namespace {

// Moves a rate toward its target by at most max_change.
double approach(double v, double target, double max_change)
{
    // Clamping the gap limits each move to max_change; for example v 0, target 5, max 0.1 gives
    // 0.1.
    return v + clampd(target - v, -max_change, max_change);
}

Vec3 view_direction(double yaw, double pitch)
{
    // Unit length for any yaw and pitch; yaw 0 with pitch 0 looks along -z, and yaw PI/2 looks
    // along -x.
    return vec3(-std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch));
}

}  // namespace

Camera camera_look_at(Vec3 from, Vec3 target)
{
    Camera c;
    c.position = from;
    c.forward = vec3_normalize(target - from);
    // A target at the eye leaves no direction, so the frame falls back to looking down -z.
    if (vec3_length(c.forward) == 0)
        c.forward = vec3(0, 0, -1);
    Vec3 side = vec3_cross(c.forward, vec3(0, 1, 0));
    // Looking straight up or down makes the cross product with world up vanish, so the x axis is
    // used as the side; up is then side × forward, which is always perpendicular to forward.
    if (vec3_length(side) < 1e-9)
        side = vec3(1, 0, 0);
    c.up = vec3_normalize(vec3_cross(vec3_normalize(side), c.forward));
    return c;
}

double ground_height_averaged(const HeightField* hf, double x, double z, double r)
{
    // Heights are stored row by row, j along z and i along x, with vertex (i, j) at (i*d, j*d); an
    // empty or sizeless field reads as flat ground at 0.
    int p = hf->vertex_count;
    double d = hf->spacing;
    if (p <= 0 || d <= 0 || hf->heights.empty())
        return 0;
    auto stored = [&](int i, int j) {
        i = clampi(i, 0, p - 1);
        j = clampi(j, 0, p - 1);
        return double(hf->heights[size_t(j) * size_t(p) + size_t(i)]);
    };
    // The index box just covers the disc of radius r around (x, z); indices outside the grid are
    // clamped to its edge vertices by stored.
    int i0 = int(std::floor((x - r) / d)), i1 = int(std::ceil((x + r) / d));
    int j0 = int(std::floor((z - r) / d)), j1 = int(std::ceil((z + r) / d));
    double sum = 0, weight = 0;
    for (int j = j0; j <= j1; j++) {
        for (int i = i0; i <= i1; i++) {
            double e = std::hypot(i * d - x, j * d - z);
            // Weight is 1 inside the radius and falls linearly to 0 over one spacing beyond it;
            // with r 10 and d 5, a vertex 12 away weighs (15 - 12) / 5 = 0.6.
            double w = e < r ? 1 : (e < r + d ? (r + d - e) / d : 0);
            if (w <= 0)
                continue;
            sum += w * stored(i, j);
            weight += w;
        }
    }
    // With no weighted vertex, the corner vertex of the box is used.
    return weight > 0 ? sum / weight : stored(i0, j0);
}

Camera chase_camera_player(const HeightField* hf, Vec3 target, Vec3 f, Vec3 velocity, bool rigid)
{
    Vec3 v = vec3(velocity.x, 0, velocity.z);
    Vec3 fh = vec3(f.x, 0, f.z);
    double speed = vec3_length(v);
    Vec3 d;
    // Rigid follows the facing; from speed 30 up it follows the ground velocity; between 10 and 30
    // it blends, so speed 20 gives halfway between facing and velocity.
    if (rigid)
        d = fh;
    else if (speed >= 30)
        d = v;
    else
        d = fh + clampd((speed - 10) * 0.05, 0, 1) * (v - fh);
    if (vec3_length(d) < 1e-9)
        d = vec3(0, 0, -1);
    Vec3 at = target - 10 * vec3_normalize(d);
    // The eye sits 10 units behind the target and at least 5 above both the averaged ground and
    // the target.
    at.y = std::max(ground_height_averaged(hf, at.x, at.z, 10) + 5, target.y + 5);
    return camera_look_at(at, target);
}

void chase_orbit_step(ChaseOrbit* o, double steer, double throttle, double front_brake, double shift)
{
    // Full steer turns the orbit 2π/1024 per tick; throttle pulls in and brake pushes out by 1/64
    // per tick, never closer than 0.25.
    o->angle = angle_wrap_pi(o->angle + steer * 2 * PI / 1024);
    if (throttle > 0.5)
        o->distance = std::max(0.25, o->distance - 1.0 / 64);
    if (front_brake > 0.5)
        o->distance += 1.0 / 64;
    o->height += shift * TICK_SECONDS;
}

Camera chase_camera_orbit(const HeightField* hf, Vec3 target, const ChaseOrbit& o)
{
    Vec3 at = target + o.distance * vec3(std::sin(o.angle), 0, std::cos(o.angle));
    at.y = std::max(ground_height_averaged(hf, at.x, at.z, 10) + 5, target.y + o.height);
    return camera_look_at(at, target);
}

void free_camera_step(FreeCamera* c, const HeightField* hf, double steer, double shift, double throttle,
                      double front_brake, bool track_target, Vec3 target)
{
    const double dt = TICK_SECONDS;
    // Full steer asks for a yaw rate of 3π/8 per second and full shift for a pitch rate of π/4 per
    // second.
    double want_yaw = steer * 3 * PI / 8;
    double want_pitch = shift * PI / 4;
    if (track_target) {
        // Turn toward the target: the rates that would face it within a second.
        Vec3 to = target - c->position;
        // Same convention as view_direction, so a target straight down -z gives yaw 0.
        double yaw_to = std::atan2(-to.x, -to.z);
        double pitch_to = std::atan2(to.y, std::hypot(to.x, to.z));
        want_yaw = angle_wrap_pi(yaw_to - c->yaw);
        want_pitch = pitch_to - c->pitch;
    }
    // Rates change by at most π per second each second, which smooths starts and stops.
    c->yaw_rate = approach(c->yaw_rate, want_yaw, PI * dt);
    c->pitch_rate = approach(c->pitch_rate, want_pitch, PI * dt);
    c->yaw = angle_wrap_pi(c->yaw + c->yaw_rate * dt);
    c->pitch = clampd(c->pitch + c->pitch_rate * dt, -PI / 2, PI / 2);
    if (throttle > 0.5)
        c->speed = std::min(100.0, c->speed + 80 * dt);
    if (front_brake > 0.5)
        c->speed = std::max(-100.0, c->speed - 80 * dt);
    double drag = 60 * dt;
    // Drag of 60 per second pulls speed toward 0 after the throttle's 80 is added, for a net gain
    // of 20 per second while held.
    c->speed = c->speed > 0 ? std::max(0.0, c->speed - drag) : std::min(0.0, c->speed + drag);
    if (std::fabs(c->speed) > 0.0001)
        c->position += c->speed * dt * view_direction(c->yaw, c->pitch);
    // The eye is kept 2 units above the averaged ground after moving.
    double floor = ground_height_averaged(hf, c->position.x, c->position.z, 10) + 2;
    if (c->position.y < floor)
        c->position.y = floor;
}

Camera free_camera_view(const FreeCamera& c)
{
    return camera_look_at(c.position, c.position + view_direction(c.yaw, c.pitch));
}
