// The race HUD drawn over a race on the start track: the tachometer's
// needle read back from the pixels at two engine speeds
// (build-test/hud/hud_*.png, for looking at). With KESTRUM_HUD_SHOTS set to
// a folder, a ten-rider race is also drawn at 1280 x 720 in chase view:
// the opening title, the race under way (also at 800 x 600 and 1920 x 1080,
// which needs a screen that large) and the final timing board.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/app/app_hud.h"
#include "core/app/app_scene.h"
#include "core/cameras.h"
#include "core/message_log.h"
#include "core/session.h"
#include "files/config.h"
#include "files/image.h"
#include "physics/bike.h"
#include "render/gl_caps.h"
#include "render/render_gl_support.h"
#include "render/terrain_render.h"
#include "render/text.h"
#include "render/texture_hud.h"
#include "track/track.h"

namespace {

constexpr double RPM_PER_RAD_S = 9.549296585513721;

// The renderer's side of the session, made once for the test binary.
AppScene* scene = nullptr;

void graphics_up()
{
    config_reset_defaults();
    gl_caps_query();
    if (!scene)
        scene = app_scene_create(TerrainRenderSettings());
    font_load_all();
    hud_images_load();
}

bool race_on_oakbasin(Session& s, int robots, int laps)
{
    s.settings.track = "oakbasin";
    s.settings.learn = false;
    SessionParams p;
    for (int j = 0; j < robots; j++)
        p.lineup[size_t(j)] = LINEUP_ROBOT;
    p.laps = laps;
    p.skill = 1;
    if (!session_start(&s, p))
        return false;
    MessageLog log;
    message_log_clear(&log);
    app_scene_session_started(scene, s, &log, 0);
    return true;
}

void ticks(Session& s, int n)
{
    for (int i = 0; i < n; i++)
        simulation_tick(&s);
}

// The game's chase camera behind a bike.
Camera chase_of(const Session& s, const Bike* b)
{
    dVector3 f, t;
    dBodyVectorToWorld(b->body[BODY_FRAME], 0, 0, -1, f);
    dBodyGetRelPointPos(b->body[BODY_FRAME], 0, 2.52, 0.52, t);
    const dReal* v = dBodyGetLinearVel(b->body[BODY_FRAME]);
    return chase_camera_player(&s.track.hf, vec3(t[0], t[1], t[2]), vec3(f[0], f[1], f[2]),
                               vec3(v[0], v[1], v[2]), false);
}

// Scene and HUD of the session seen from the viewed slot; the pixels, rows
// from the bottom.
std::vector<unsigned char> draw_race(Session& s, int width, int height, int viewed,
                                     const MessageLog* messages = nullptr)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Camera c = chase_of(s, s.riders[viewed].bike);
    SceneView view;
    view.width = width;
    view.height = height;
    view.viewed_slot = viewed;
    view.position = c.position;
    view.forward = c.forward;
    view.up = c.up;
    app_scene_draw(scene, s, view);
    HudSources src;
    src.viewed_slot = viewed;
    src.lean_indicator = true;
    src.messages = messages;
    HudFrame f = hud_frame_build(s, src);
    hud_draw_instruments(f.instruments, width, height);
    hud_draw_overlay(f.overlay, width, height);
    std::vector<unsigned char> px(size_t(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    return px;
}

// The needle's direction in degrees clockwise from straight up: the mean
// of the red pixels between the hub and the numbers.
double needle_degrees(const std::vector<unsigned char>& px, int width, int height, int* count)
{
    float cx, cy, r;
    hud_tach_placement(width, height, &cx, &cy, &r);
    double sx = 0, sy = 0;
    *count = 0;
    for (int y = int(cy - r); y <= int(cy + r); y++)
        for (int x = int(cx - r); x <= int(cx + r); x++) {
            if (x < 0 || y < 0 || x >= width || y >= height)
                continue;
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy, d = std::hypot(dx, dy);
            if (d < 0.15 * r || d > 0.5 * r)
                continue;
            const unsigned char* p = &px[(size_t(y) * width + x) * 3];
            if (p[0] > 150 && p[1] < 70 && p[2] < 70) {
                sx += dx / d;
                sy += dy / d;
                ++*count;
            }
        }
    return std::atan2(sx, sy) * 180 / M_PI;
}

void save(const std::vector<unsigned char>& px, int width, int height, const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    EXPECT_TRUE(image_write_png_rgb(path.c_str(), px.data(), width, height)) << path;
}

}  // namespace

TEST(HudDraw, TachometerNeedleFollowsTheEngineSpeed)
{
    REQUIRE_GL_WINDOW();
    GameDataScope data;
    if (!data.ready)
        GTEST_SKIP() << "no built data set";
    graphics_up();
    ASSERT_TRUE(physics_world_init());
    auto session = std::make_unique<Session>();
    Session& s = *session;
    ASSERT_TRUE(race_on_oakbasin(s, 3, 3));
    ticks(s, TICKS_PER_SECOND);
    const int W = 640, H = 360;
    Bike* b = s.riders[1].bike;
    ASSERT_NE(b, nullptr);
    std::string out = std::string(KESTRUM_BINARY_DIR) + "/hud/";
    // (rpm / 1000 * 0.046875 - 0.375) turns clockwise from straight up.
    struct Case {
        double rpm, degrees;
    } cases[] = {{4000, -67.5}, {12000, 67.5}};
    for (const Case& k : cases) {
        b->engine_speed = k.rpm / RPM_PER_RAD_S;
        std::vector<unsigned char> px = draw_race(s, W, H, 1);
        save(px, W, H, out + "hud_" + std::to_string(int(k.rpm)) + ".png");
        int red = 0;
        double seen = needle_degrees(px, W, H, &red);
        EXPECT_GT(red, 20) << k.rpm << " rpm: no needle";
        EXPECT_NEAR(seen, k.degrees, 3) << k.rpm << " rpm";
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    session_end(&s);
    physics_world_close();
}

TEST(HudDraw, ShotsOfATenRiderRace)
{
    const char* dir = std::getenv("KESTRUM_HUD_SHOTS");
    if (!dir)
        GTEST_SKIP() << "pictures for looking at: set KESTRUM_HUD_SHOTS to a folder";
    GameDataScope data;
    if (!data.ready)
        GTEST_SKIP() << "no built data set";
    const int W = 1280, H = 720;
    WindowRequest req{"hud shots", 1920, 1080, 24, 8, 24, 0, 0, true};
    Window* win = window_open(req);
    if (!win)
        GTEST_SKIP() << "no window can be opened";
    graphics_up();
    ASSERT_TRUE(physics_world_init());
    auto session = std::make_unique<Session>();
    Session& s = *session;
    ASSERT_TRUE(race_on_oakbasin(s, 10, 1));
    std::string out = std::string(dir) + "/";
    ticks(s, TICKS_PER_SECOND);
    save(draw_race(s, W, H, 4), W, H, out + "opening_title.png");
    // Under way: the viewed rider in the pack half a minute after the start.
    while (s.race.timing.clock < s.race.timing.start_tick + 30 * TICKS_PER_SECOND)
        simulation_tick(&s);
    int viewed = s.race.timing.standings[s.race.timing.standings_count / 2].slot;
    save(draw_race(s, W, H, viewed), W, H, out + "race.png");
    save(draw_race(s, 800, 600, viewed), 800, 600, out + "race_800x600.png");
    save(draw_race(s, 1920, 1080, viewed), 1920, 1080, out + "race_1920x1080.png");
    // Run to the end (ten minutes at most) and show the final board.
    for (int i = 0; i < 600 * TICKS_PER_SECOND && !s.race.timing.results_final; i++)
        simulation_tick(&s);
    EXPECT_TRUE(s.race.timing.results_final);
    ticks(s, 2 * TICKS_PER_SECOND);
    save(draw_race(s, W, H, viewed), W, H, out + "final_board.png");
    session_end(&s);
    physics_world_close();
    window_close(win);
}
