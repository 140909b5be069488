// Pictures of the ground of every shipped track, for looking at: the same
// places each run, from the chase view (12 ft behind, 5 ft up) and from
// 60 ft up, drawn the way the game draws them at 1280 x 720. Runs only
// with KESTRUM_GROUND_SHOTS naming the folder for the PNGs; the data folder
// is the built one, or KESTRUM_GROUND_SHOTS_DATA (for example an older
// build's, to compare).
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../tools/kestrum-data/courses.h"
#include "core/app/app_scene.h"
#include "core/message_log.h"
#include "core/session.h"
#include "files/config.h"
#include "files/image.h"
#include "physics/bike.h"
#include "platform/window.h"
#include "render/gl_caps.h"
#include "render/terrain_render.h"
#include "test_support.h"
#include "track/terrain.h"
#include "track/track.h"

namespace {

constexpr int W = 1280, H = 720;

// A place on a course: the middle of one of its features.
struct Place {
    const char* track;
    const char* name;
    int feature;  // index into the course's features
};

const Place places[] = {
    {"oakbasin", "first-berm", 0},  {"oakbasin", "tabletop", 1},   {"saltmarsh", "ruts", 0},
    {"saltmarsh", "whoops", 2},     {"ironworks", "water", 4},     {"ironworks", "berm", 1},
};

Course course_named(const std::string& name)
{
    for (const Course& c : courses_all())
        if (c.name == name)
            return c;
    return Course();
}

// Draws enough frames at one camera that every ground texture around it is
// composed, then keeps the last.
std::vector<unsigned char> shot(AppScene* scene, Session& s, Vec3 eye, Vec3 at)
{
    std::vector<unsigned char> px(size_t(W) * H * 3);
    SceneView view;
    view.width = W;
    view.height = H;
    view.viewed_slot = -1;
    view.position = eye;
    view.forward = vec3_normalize(at - eye);
    for (int f = 0; f < 120; f++) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        app_scene_draw(scene, s, view);
    }
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    return px;
}

}  // namespace

TEST(GroundShots, ShippedTracksFromTheChaseViewAndFromAbove)
{
    const char* out = std::getenv("KESTRUM_GROUND_SHOTS");
    if (!out || !*out)
        GTEST_SKIP() << "pictures: set KESTRUM_GROUND_SHOTS to a folder";
    const char* other = std::getenv("KESTRUM_GROUND_SHOTS_DATA");
    GameDataScope data(other && *other ? std::string(other) : std::string(KESTRUM_GAME_DIR));
    WindowRequest req{"ground shots", W, H, 24, 8, 24, 0, 0, true};
    Window* win = window_open(req);
    if (!win)
        GTEST_SKIP() << "no window can be opened";
    std::filesystem::create_directories(out);
    config_reset_defaults();
    gl_caps_query();
    AppScene* scene = app_scene_create(TerrainRenderSettings());
    ASSERT_TRUE(physics_world_init());
    auto session = std::make_unique<Session>();
    Session& s = *session;
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        Course c = course_named(p.track);
        ASSERT_FALSE(c.name.empty());
        s.settings.track = p.track;
        s.settings.learn = false;
        ASSERT_TRUE(session_start(&s, SessionParams()));
        MessageLog messages;
        message_log_clear(&messages);
        app_scene_session_started(scene, s, &messages, 0);
        std::vector<double> point_s;
        std::vector<CourseSample> line = course_sample(c, 1.0, &point_s);
        const CourseFeature& f = c.features[size_t(p.feature)];
        size_t i = size_t(course_feature_start(f, point_s) + f.length / 2) % line.size();
        const CourseSample& q = line[i];
        const HeightField* hf = &s.track.hf;
        auto ground = [&](double along, double up) {
            double x = q.x + q.tx * along, z = q.z + q.tz * along;
            return vec3(x, terrain_height(hf, x, z) + up, z);
        };
        const struct {
            const char* view;
            Vec3 eye, at;
        } views[] = {{"chase", ground(-12, 5), ground(0, 2.5)}, {"above", ground(-40, 60), ground(15, 0)}};
        for (const auto& v : views) {
            std::vector<unsigned char> px = shot(scene, s, v.eye, v.at);
            std::string file = std::string(out) + "/" + p.track + "-" + p.name + "-" + v.view + ".png";
            EXPECT_TRUE(image_write_png_rgb(file.c_str(), px.data(), W, H));
            std::printf("%s\n", file.c_str());
        }
    }
    session_end(&s);
    app_scene_destroy(scene);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    window_close(win);
}
