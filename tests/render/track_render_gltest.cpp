// What the renderer makes of a session's track: the textures and models the
// track's records name, loaded after the track in a new cache generation,
// and the sweep after every session set-up that lets the last track's go.
#include "render/track_render.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app/app_scene.h"
#include "core/message_log.h"
#include "core/session.h"
#include "files/config.h"
#include "files/image.h"
#include "physics/bike.h"
#include "render/bike_draw.h"
#include "render/gl_caps.h"
#include "render/model.h"
#include "render/render_gl_support.h"
#include "render/texture.h"
#include "track/track_load_fixture.h"

namespace {

std::vector<std::string> progress_seen;
void remember_progress(void*, const char* message) { progress_seen.push_back(message); }

bool shown(const MessageLog& log, const std::string& text)
{
    for (int k = 0; k < MESSAGE_LOG_LINES; k++)
        if (text == message_log_line(&log, k))
            return true;
    return false;
}

bool saw_progress(const char* text)
{
    for (const std::string& m : progress_seen)
        if (m == text)
            return true;
    return false;
}

// The name the texture cache holds for an id, "" when none.
std::string cached_name(int id)
{
    const char* n = texture_name_of(GLuint(id));
    return n ? n : "";
}

}  // namespace

// Switching tracks used to keep every texture and model of every track seen
// (GL memory grew with each change); now a track's own go with the next
// switch, what both tracks use stays, and going back and forth ends where
// it began.
TEST(TrackRenderGl, TrackSwitchesSweepWhatTheLastTrackUsed)
{
    REQUIRE_GL_WINDOW();
    GameDataScope data;
    if (!data.ready)
        GTEST_SKIP() << "no built data set";
    config_reset_defaults();
    gl_caps_query();
    model_set_draw_options(ModelDrawOptions());
    texture_release_all();
    model_cache_clear();
    ASSERT_TRUE(physics_world_init());
    AppScene* scene = app_scene_create(TerrainRenderSettings());
    MessageLog log;
    message_log_clear(&log);
    auto session = std::make_unique<Session>();
    Session& s = *session;
    s.settings.learn = false;
    s.settings.seed = 7;  // the same robot every time, with the same gear
    s.progress = remember_progress;
    SessionParams params;
    params.lineup[0] = LINEUP_ROBOT;
    struct Seen {
        int textures, models;
        int map;
    };
    auto start = [&](const char* track) {
        progress_seen.clear();
        message_log_clear(&log);
        s.settings.track = track;
        EXPECT_TRUE(session_start(&s, params)) << track;
        app_scene_session_started(scene, s, &log, 0);
        return Seen{texture_cache_size(), model_cache_size(), s.track.map_texture};
    };

    Seen oak = start("oakbasin");
    EXPECT_TRUE(saw_progress("Cleaning up..."));
    EXPECT_TRUE(saw_progress("Loading track..."));
    char line[64];
    std::snprintf(line, sizeof line, "%d MB texture memory used", int(texture_memory() / (1024 * 1024)));
    EXPECT_TRUE(shown(log, line)) << line;
    ASSERT_EQ(cached_name(oak.map), "@oakbasin/map.png");
    EXPECT_GT(oak.models, 0);
    // A sky face both tracks use.
    int sky = s.track.lighting.sky[SKY_UP];
    std::string sky_name = s.track.lighting.sky_names[SKY_UP];
    GLuint plate = bike_draw_plate(s.riders[0].bike);
    EXPECT_NE(plate, 0u);

    Seen iron = start("ironworks");
    EXPECT_TRUE(saw_progress("Loading track..."));
    EXPECT_NE(cached_name(oak.map), "@oakbasin/map.png") << "oakbasin's map outlived the switch";
    EXPECT_EQ(cached_name(iron.map), "@ironworks/map.png");
    if (s.track.lighting.sky_names[SKY_UP] == sky_name) {
        EXPECT_EQ(s.track.lighting.sky[SKY_UP], sky);  // kept, not loaded again
    }
    // The first robot's number plate went with its bike (its id may have
    // been handed out again since, but only to a texture in use).
    GLuint new_plate = bike_draw_plate(s.riders[0].bike);
    EXPECT_NE(new_plate, 0u);
    EXPECT_TRUE(!glIsTexture(plate) || plate == new_plate || !cached_name(int(plate)).empty());

    Seen oak2 = start("oakbasin");
    Seen iron2 = start("ironworks");
    EXPECT_EQ(oak2.textures, oak.textures);
    EXPECT_EQ(oak2.models, oak.models);
    EXPECT_EQ(iron2.textures, iron.textures);
    EXPECT_EQ(iron2.models, iron.models);

    // The same track again loads nothing and sweeps nothing it uses.
    Seen again = start("ironworks");
    EXPECT_FALSE(saw_progress("Loading track..."));
    EXPECT_EQ(cached_name(again.map), "@ironworks/map.png");
    EXPECT_EQ(again.map, iron2.map);
    EXPECT_EQ(again.textures, iron2.textures);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    app_scene_destroy(scene);
    session_end(&s);
    model_cache_clear();
    texture_release_all();
}

class TrackRenderFolders : public trackfx::TrackFolders {};

// The records keep names; the renderer fills in the ids after load, leaves
// out a decal whose picture is missing, finds a statue's maps by name (none
// with shaders on a single texture unit) and composes the ground at the
// configured size.
TEST_F(TrackRenderFolders, IdsFromNamesDecalsWithoutPicturesAndTheGroundsTextures)
{
    REQUIRE_GL_WINDOW();
    gl_caps_query();
    write_track("gl");
    write("gl/decals", "[ 3 3 ] 0 1 1 @missing.png\n[ 9 9 ] 0 1 1 @rut.png\n");
    write("gl/statues", "[ 10 0 10 ] 0 @wall.jm @wall-repeat.png null\n");
    std::vector<uint8_t> px(16 * 16 * 3, 200);
    for (const char* name : {"@rut.png", "@wall-repeat.png", "@wall_norm-repeat.png", "@wall_spec.ppm"})
        ASSERT_TRUE(image_write_png_rgb(name, px.data(), 16, 16)) << name;
    ASSERT_TRUE(load("gl"));
    ASSERT_EQ(track.hf.decals.size(), 2u);
    EXPECT_EQ(track.hf.decals[1].texture, 0);
    EXPECT_EQ(track.statues[0].texture, 0);

    struct Case {
        bool shaders;
        int units;
        int setting;
        int resolution;
        bool maps;
    };
    for (Case c : {Case{false, 1, 4, 256, true}, Case{false, 1, 1, 64, true}, Case{true, 1, 5, 256, false},
                   Case{true, 3, 2, 128, true}}) {
        ASSERT_TRUE(load("gl"));
        TrackRender render;
        TrackRenderSettings settings;
        settings.shaders = c.shaders;
        settings.texture_units = c.units;
        settings.terrain.ground_texture_setting = c.setting;
        EXPECT_FALSE(track_render_make(&render, &track, settings));
        EXPECT_TRUE(track_render_made_for(&render, &track));
        ASSERT_EQ(track.hf.decals.size(), 1u);
        EXPECT_EQ(track.hf.decals[0].texture_name, "@rut.png");
        EXPECT_NE(track.hf.decals[0].texture, 0);
        const Statue& st = track.statues[0];
        EXPECT_NE(st.texture, 0);
        EXPECT_EQ(st.normal_map != 0, c.maps);
        EXPECT_EQ(st.specular_map != 0, c.maps);
        EXPECT_EQ(cached_name(st.normal_map), c.maps ? "@wall_norm-repeat.png" : "");
        EXPECT_EQ(render.terrain.textures.resolution, c.resolution);
        EXPECT_EQ(render.terrain.textures.framebuffer, 0u);
        track_render_free(&render);
        EXPECT_FALSE(track_render_made_for(&render, &track));
    }

    // Through a framebuffer object the configured size is kept.
    if (gl_caps.framebuffer_object) {
        ASSERT_TRUE(load("gl"));
        TrackRender render;
        TrackRenderSettings settings;
        settings.terrain.framebuffer_objects = true;
        settings.terrain.ground_texture_setting = 4;
        EXPECT_TRUE(track_render_make(&render, &track, settings));
        EXPECT_EQ(render.terrain.textures.resolution, 512);
        EXPECT_NE(render.terrain.textures.framebuffer, 0u);
        track_render_free(&render);
    }
    // A reload of the same record is another load: made anew.
    TrackRender render;
    track_render_make(&render, &track, TrackRenderSettings());
    ASSERT_TRUE(load("gl"));
    EXPECT_FALSE(track_render_made_for(&render, &track));
    track_render_free(&render);
    texture_release_all();
}
