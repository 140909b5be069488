// The frame's sound step: every rider's engine heard from the camera.
#include "core/app/app_state.h"

#include "core/view_mode.h"
#include "files/config.h"
#include "physics/bike.h"
#include "platform/audio.h"
#include "sound/engine_sound.h"

namespace {

// Converts the ODE body's linear velocity into a Vec3.
Vec3 body_velocity(dBodyID body)
{
    const dReal* v = dBodyGetLinearVel(body);
    return vec3(v[0], v[1], v[2]);
}

}  // namespace

SoundListener app_sound_listener(App& app)
{
    SoundListener ear;
    // viewed_slot indexes the riders directly, so it must be a valid slot.
    const Rider& r = app.session.riders[app.viewed_slot];
    if (app.view == VIEW_RIDER && r.bike) {
        // The rider's own ears, moving and turning with his body.
        dBodyID body = bike_rider_body(r.bike);
        const dReal* p = dBodyGetPosition(body);
        const dReal* m = dBodyGetRotation(body);
        ear.position = vec3(p[0], p[1], p[2]);
        ear.velocity = body_velocity(body);
        // ODE stores rotation as three padded rows of four, so entries 0, 4 and 8 are the first
        // column: the body's local x axis in world space.
        ear.right = vec3(m[0], m[4], m[8]);
        return ear;
    }
    Camera c = app_view_camera(app);
    ear.position = c.position;
    Vec3 right = vec3_normalize(vec3_cross(c.forward, c.up));
    // When the camera looks along its up vector, the cross product is zero and the listener's
    // default right axis is kept.
    if (vec3_length(right) > 0)
        ear.right = right;
    // Any other case keeps the listener's default velocity.
    if (app.view == VIEW_CHASE && r.bike)
        ear.velocity = body_velocity(bike_frame_body(r.bike));  // the chase camera keeps up with the bike
    else if (app.view == VIEW_FREE)
        ear.velocity = vec3_normalize(c.forward) * app.free_camera.speed;
    return ear;
}

void app_sound_update(App& app)
{
    Session& s = app.session;
    // One volume serves every rider this frame.
    double volume = view_engine_volume(app.view, app.paused, menu_shown(app.menu), app_viewing_player(app),
                                       config_slider("volume"));
    SoundListener ear = app_sound_listener(app);
    for (Rider& r : s.riders)
        if (r.bike && r.sound.voice)
            engine_sound_update(r.bike, &r.sound, ear, volume);
}
