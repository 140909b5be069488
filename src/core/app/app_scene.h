// The 3D part of a game frame: the race session's track and riders handed
// to the scene renderer, and what the renderer makes of a new session (the
// track's textures and models, the bikes', the cache sweep). Kept apart
// from the frame loop's own camera types.
#pragma once
#include "core/vec.h"
#include "render/terrain_render.h"

struct AppScene;
struct Session;
struct MessageLog;

// Once the GL context exists: the renderer's side of the session, with the
// ground settings for the tracks loaded from now on. The scene reads its
// settings from the configuration.
AppScene* app_scene_create(const TerrainRenderSettings& terrain);
// Lets the track's render state and the bikes' assets go (shutdown; null
// is fine).
void app_scene_destroy(AppScene* scene);

// After every set-up of session s: a track loaded anew gets its textures, models
// and ground render state in a new cache generation; every rider's bike
// its assets; then "%d MB texture memory used" is logged and shown, and the
// texture and model caches are swept of what the session no longer uses.
void app_scene_session_started(AppScene* scene, Session& s, MessageLog* messages, double real_clock);

// Shows the messages the track code reported since the last call.
void app_scene_take_messages(MessageLog* messages, double real_clock);

// One frame's view of the world.
struct SceneView {
    int width = 640, height = 480;  // of the window
    bool first_person = false;      // through the viewed rider's eyes
    int viewed_slot = 0;
    Vec3 position{0, 0, 0}, forward{0, 0, -1}, up{0, 1, 0};  // the camera otherwise
    bool connected = false;         // racing on a server
    int debug_level = 0;            // 2: the robots' lines are drawn
};

// Hands session s to the scene (track, every slot's bike and driver, the
// race numbers the track objects follow, at debug level 2 the robots'
// lines) and draws the world.
void app_scene_draw(AppScene* scene, Session& s, const SceneView& view);
