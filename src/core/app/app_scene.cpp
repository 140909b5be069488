#include "core/app/app_scene.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/message_log.h"
#include "core/session.h"
#include "physics/bike.h"
#include "race/timing.h"
#include "render/bike_draw.h"
#include "render/gl_caps.h"
#include "render/model.h"
#include "render/scene.h"
#include "render/texture.h"
#include "render/track_render.h"
#include "track/track.h"

// What the renderer keeps of the session between frames.
struct AppScene {
    TerrainRenderSettings terrain;  // how the ground of tracks loaded from now on is drawn
    TrackRender track;              // the renderer's state of the session's track, once made
    SceneWorld world;               // what the next frame is drawn from, filled before each frame
};

namespace {

int scene_driver(const Rider& r)
{
    if (!r.bike)
        return SCENE_NO_RIDER;
    switch (r.driver) {
    case DRIVER_PLAYER:
        return SCENE_PLAYER;
    case DRIVER_EXTERNAL:
        return SCENE_EXTERNAL;
    default:
        return SCENE_ROBOT;
    }
}

// Camera axes as the scene wants them: columns right, up and backwards.
void camera_rotation(Vec3 forward, Vec3 up, float out[9])
{
    Vec3 z = vec3_normalize(forward) * -1;
    Vec3 x = vec3_cross(up, z);
    if (vec3_length(x) < 1e-9)
        x = vec3(1, 0, 0);  // looking straight up or down
    x = vec3_normalize(x);
    Vec3 y = vec3_cross(z, x);
    const Vec3 cols[3] = {x, y, z};
    for (int k = 0; k < 3; k++) {
        out[0 * 3 + k] = float(cols[k].x);
        out[1 * 3 + k] = float(cols[k].y);
        out[2 * 3 + k] = float(cols[k].z);
    }
}

void markers_from(const std::vector<LinePoint>& points, std::vector<LineMarker>* out)
{
    out->clear();
    for (const LinePoint& p : points)
        out->push_back(LineMarker{p.x, p.y, p.z, p.speed});
}

// Debug level 2: every racing line of the session, and each robot's line.
void fill_lines(SceneWorld& w, const Session& s)
{
    w.racing_lines.clear();
    for (const RacingLine& l : s.lines.slots)
        if (!l.points.empty()) {
            w.racing_lines.emplace_back();
            markers_from(l.points, &w.racing_lines.back());
        }
    for (int j = 0; j < SCENE_RIDER_SLOTS && j < SLOT_COUNT; j++) {
        const Rider& r = s.riders[j];
        SceneRider& out = w.riders[j];
        bool robot = r.bike && r.driver == DRIVER_ROBOT;
        markers_from(robot ? r.lines.buffer : std::vector<LinePoint>(), &out.line);
        out.line_current = robot ? r.robot.point_index : -1;
    }
}

// The session copied into the scene's world.
void scene_fill(AppScene* scene, Session& s, const SceneView& view)
{
    SceneWorld& w = scene->world;
    const RaceTiming& t = s.race.timing;
    w.track = s.have_track ? &s.track : nullptr;
    w.ground = w.track && track_render_made_for(&scene->track, w.track) ? &scene->track.terrain : nullptr;
    w.connected = view.connected;
    w.debug_level = view.debug_level;
    SceneRace& race = w.race;
    race.has_laps = !s.course.gates.empty();
    race.clock = t.clock;
    race.start_tick = t.start_tick;
    race.total_laps = t.total_laps;
    race.halfway_lap = t.halfway_lap;
    race.leader_laps = 0;
    race.gates_rider_down.clear();
    for (int j = 0; j < SCENE_RIDER_SLOTS && j < SLOT_COUNT; j++) {
        const Rider& r = s.riders[j];
        SceneRider& out = w.riders[j];
        out.bike = r.bike;
        out.driver = scene_driver(r);
        out.state_age = 0;
        if (!r.bike)
            continue;
        // A server race's remote rider: seconds since the server's newest
        // state of him (none yet: not shown).
        if (s.race.server_race && r.driver == DRIVER_EXTERNAL)
            out.state_age = r.last_server_tick < 0 ? 1e9 : double(t.clock - r.last_server_tick) / TICKS_PER_SECOND;
        race.leader_laps = std::max(race.leader_laps, laps_completed(&s.course, &r.progress));
        // A rider down shows the flag at the gate he is heading for.
        if (r.bike->crash_timer > 0 && !r.progress.finished)
            race.gates_rider_down.push_back(course_gate_at(&s.course, r.progress.gates_passed));
    }
    if (w.debug_level >= 2)
        fill_lines(w, s);
}

// The bikes of the session's slots.
int session_bikes(const Session& s, const Bike* out[SLOT_COUNT])
{
    int n = 0;
    for (const Rider& r : s.riders)
        if (r.bike)
            out[n++] = r.bike;
    return n;
}

}  // namespace

AppScene* app_scene_create(const TerrainRenderSettings& terrain)
{
    AppScene* scene = new AppScene;
    scene->terrain = terrain;
    scene_settings_load();
    return scene;
}

void app_scene_destroy(AppScene* scene)
{
    bike_draw_keep_only(nullptr, 0);
    if (!scene)
        return;
    track_render_free(&scene->track);
    delete scene;
}

void app_scene_session_started(AppScene* scene, Session& s, MessageLog* messages, double real_clock)
{
    if (!scene)
        return;
    Track* t = s.have_track ? &s.track : nullptr;
    TrackRender& render = scene->track;
    if (!t || !track_render_made_for(&render, t)) {
        // A track loaded anew (or none): what it asks for is stamped with a
        // new generation, so the sweep below lets the old track's go.
        track_render_free(&render);
        texture_generation_next();
        model_generation_advance();
        if (t) {
            TrackRenderSettings settings;
            settings.terrain = scene->terrain;
            settings.shaders = gl_caps.fragment_shader;
            settings.texture_units = gl_caps.texture_units;
            if (track_render_make(&render, t, settings))
                message_log_show(messages, real_clock, "Using frame buffer objects");
        }
    }
    // The new riders' bikes: the old ones are gone.
    const Bike* bikes[SLOT_COUNT];
    int n = session_bikes(s, bikes);
    bike_draw_keep_only(bikes, n);
    for (int k = 0; k < n; k++)
        bike_draw_prepare(bikes[k]);
    app_scene_take_messages(messages, real_clock);
    message_log_add(messages, real_clock, "%d MB texture memory used", int(texture_memory() / (1024 * 1024)));
    texture_sweep();
    model_sweep();
}

void app_scene_take_messages(MessageLog* log, double real_clock)
{
    std::vector<std::string> messages;
    track_messages_take(&messages);
    for (const std::string& m : messages)
        message_log_show(log, real_clock, m.c_str());
}

void app_scene_draw(AppScene* scene, Session& s, const SceneView& view)
{
    if (!scene)
        return;
    scene_fill(scene, s, view);
    scene_set_window(view.width, view.height);
    // Bikes freed during the session (a time trial's restart) leave the cache.
    const Bike* bikes[SLOT_COUNT];
    bike_draw_keep_only(bikes, session_bikes(s, bikes));
    int slot = view.viewed_slot;
    const Bike* viewed = slot >= 0 && slot < SCENE_RIDER_SLOTS ? scene->world.riders[slot].bike : nullptr;
    if (view.first_person && viewed) {
        scene_render_first_person(&scene->world, viewed, slot);
        return;
    }
    float rotation[9];
    camera_rotation(view.forward, view.up, rotation);
    scene_render(&scene->world, view.position, rotation, -1);
}
