// A game frame of the start track as the game draws it (session, scene and
// ground together): sky at the top, ground at the bottom and the robot's
// bike where the camera looks (build-test/scene/game_frame.png, for
// looking at).
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/app/app_scene.h"
#include "core/message_log.h"
#include "core/session.h"
#include "files/config.h"
#include "files/image.h"
#include "physics/bike.h"
#include "physics/rider.h"
#include "render/camera.h"
#include "render/gl_caps.h"
#include "render/render_gl_support.h"
#include "render/terrain_render.h"

namespace {

constexpr int W = 640, H = 360;

std::vector<unsigned char> draw(AppScene* scene, Session& s, Vec3 eye, Vec3 at)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SceneView view;
    view.width = W;
    view.height = H;
    view.viewed_slot = -1;
    view.position = eye;
    view.forward = vec3_normalize(at - eye);
    app_scene_draw(scene, s, view);
    std::vector<unsigned char> px(size_t(W) * H * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    return px;
}

// Pixel of a world point in a frame drawn by draw(): the camera at eye
// looking at `at`, y up, with the projection the scene set.
bool project(Vec3 eye, Vec3 at, Vec3 p, int* sx, int* sy)
{
    Vec3 z = vec3_normalize(eye - at), x = vec3_normalize(vec3_cross(vec3(0, 1, 0), z)), y = vec3_cross(z, x);
    Vec3 d = p - eye;
    double ex = vec3_dot(d, x), ey = vec3_dot(d, y), ez = vec3_dot(d, z);
    if (ez >= 0)
        return false;
    const Projection& pr = projection();
    *sx = int((-ex / ez + pr.w) / (2 * pr.w) * W);
    *sy = int((-ey / ez + pr.h) / (2 * pr.h) * H);
    return *sx >= 2 && *sx < W - 2 && *sy >= 2 && *sy < H - 2;
}

// Whether the two frames differ within two pixels of a world point.
bool differs_near(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, Vec3 eye, Vec3 at,
                  Vec3 p)
{
    int x, y;
    if (!project(eye, at, p, &x, &y))
        return false;
    for (int dy = -2; dy <= 2; dy++)
        for (int dx = -2; dx <= 2; dx++) {
            size_t k = (size_t(y + dy) * W + size_t(x + dx)) * 3;
            if (std::abs(a[k] - b[k]) + std::abs(a[k + 1] - b[k + 1]) + std::abs(a[k + 2] - b[k + 2]) > 30)
                return true;
        }
    return false;
}

// Draws a hollow 11-pixel magenta square round a world point's pixel.
void mark_square(std::vector<unsigned char>* px, Vec3 eye, Vec3 at, Vec3 p)
{
    int cx, cy;
    if (!project(eye, at, p, &cx, &cy))
        return;
    for (int dy = -5; dy <= 5; dy++)
        for (int dx = -5; dx <= 5; dx++) {
            int x = cx + dx, y = cy + dy;
            if ((std::abs(dx) != 5 && std::abs(dy) != 5) || x < 0 || y < 0 || x >= W || y >= H)
                continue;
            unsigned char* q = &(*px)[(size_t(y) * W + size_t(x)) * 3];
            q[0] = 255;
            q[1] = 0;
            q[2] = 255;
        }
}

// Mean colour of rows y0..y1 (from the bottom), all columns.
Vec3 band(const std::vector<unsigned char>& px, int y0, int y1)
{
    double c[3] = {0, 0, 0};
    int n = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = 0; x < W; x++, n++)
            for (int k = 0; k < 3; k++)
                c[k] += px[(size_t(y) * W + x) * 3 + k];
    return vec3(c[0] / n, c[1] / n, c[2] / n);
}

// A session on the start track with one rider in the first slot (a
// LineupValue), and the renderer's side of it made.
bool start_on_oakbasin(AppScene* scene, Session& s, int rider)
{
    s.settings.track = "oakbasin";
    s.settings.learn = false;
    SessionParams params;
    params.lineup[0] = rider;
    params.skill = 1;
    if (!session_start(&s, params))
        return false;
    MessageLog messages;
    message_log_clear(&messages);
    app_scene_session_started(scene, s, &messages, 0);
    return true;
}

}  // namespace

TEST(GameFrame, StartTrackShowsSkyGroundAndTheBike)
{
    REQUIRE_GL_WINDOW();
    GameDataScope data;
    if (!data.ready)
        GTEST_SKIP() << "no built data set";
    config_reset_defaults();
    gl_caps_query();
    AppScene* scene = app_scene_create(TerrainRenderSettings());
    ASSERT_TRUE(physics_world_init());
    auto session = std::make_unique<Session>();
    Session& s = *session;
    ASSERT_TRUE(start_on_oakbasin(scene, s, LINEUP_ROBOT));
    for (int i = 0; i < 2 * TICKS_PER_SECOND; i++)
        simulation_tick(&s);
    Bike* b = s.riders[0].bike;
    ASSERT_NE(b, nullptr);

    // From the bike's right side, a little above it.
    dVector3 right;
    dBodyVectorToWorld(b->body[BODY_FRAME], 1, 0, 0, right);
    const dReal* p = dBodyGetPosition(b->body[BODY_FRAME]);
    Vec3 at = vec3(p[0], p[1], p[2]);
    Vec3 eye = at + vec3(right[0], 0, right[2]) * 9 + vec3(0, 2.5, 0);
    std::vector<unsigned char> with_bike = draw(scene, s, eye, at);
    std::filesystem::path out = std::filesystem::path(KESTRUM_BINARY_DIR) / "scene";
    std::filesystem::create_directories(out);
    EXPECT_TRUE(image_write_png_rgb((out / "game_frame.png").string().c_str(), with_bike.data(), W, H));

    Vec3 sky = band(with_bike, H - 20, H - 1), ground = band(with_bike, 0, 19);
    EXPECT_GT(sky.z, sky.x + 20) << "sky blue above";
    EXPECT_GE(ground.x, ground.z) << "ground below, not sky";
    EXPECT_GT(vec3_length(sky - ground), 40);

    // The same view with the bike taken far away: the middle of the frame
    // is where the bike was.
    bike_translate(b, 0, 500, 0);
    std::vector<unsigned char> empty = draw(scene, s, eye, at);
    int changed = 0, inside = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const unsigned char* a = &with_bike[(size_t(y) * W + x) * 3];
            const unsigned char* e = &empty[(size_t(y) * W + x) * 3];
            if (std::abs(a[0] - e[0]) + std::abs(a[1] - e[1]) + std::abs(a[2] - e[2]) > 30) {
                changed++;
                inside += x > W / 4 && x < 3 * W / 4 && y > H / 6 && y < 5 * H / 6;
            }
        }
    std::printf("game frame: sky %.0f %.0f %.0f, ground %.0f %.0f %.0f, bike covers %d pixels (%d central)\n", sky.x,
                sky.y, sky.z, ground.x, ground.y, ground.z, changed, inside);
    EXPECT_GT(changed, W * H / 50);          // a bike at 9 ft fills a good part of the view
    EXPECT_GT(inside, changed * 8 / 10);     // and it is in the middle, where the camera looks
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    app_scene_destroy(scene);
    session_end(&s);
}

// A rider with a foot put down and a rider thrown off, drawn in the game's
// scene: the legs end where the riding code has the feet, not on the pegs
// (build-test/scene/foot_down.png, thrown.png and thrown_later.png, for
// looking at, each with a _marked copy showing the feet's places).
TEST(GameFrame, FeetDrawnWhereTheRidingCodeHasThem)
{
    REQUIRE_GL_WINDOW();
    GameDataScope data;
    if (!data.ready)
        GTEST_SKIP() << "no built data set";
    config_reset_defaults();
    gl_caps_query();
    AppScene* scene = app_scene_create(TerrainRenderSettings());
    ASSERT_TRUE(physics_world_init());
    auto session = std::make_unique<Session>();
    Session& s = *session;
    ASSERT_TRUE(start_on_oakbasin(scene, s, LINEUP_HUMAN));
    Bike* b = s.riders[0].bike;
    ASSERT_NE(b, nullptr);
    std::filesystem::path out = std::filesystem::path(KESTRUM_BINARY_DIR) / "scene";
    std::filesystem::create_directories(out);

    // Looks at the rider from `side` ft to one side, at hip height; writes
    // the picture and checks that the rider is drawn at each foot the
    // riding code has moved off its peg.
    auto check = [&](const char* name, double side) {
        Vec3 feet[2];
        double weight[2];
        rider_foot_positions(b, feet, weight);
        Vec3 at = (feet[0] + feet[1]) * 0.5 + vec3(0, 0.8, 0);
        dVector3 right;
        dBodyVectorToWorld(b->body[BODY_FRAME], 1, 0, 0, right);
        Vec3 eye = at + vec3_normalize(vec3(right[0], 0, right[2])) * side + vec3(0, 1.5, 0);
        std::vector<unsigned char> with_rider = draw(scene, s, eye, at);
        EXPECT_TRUE(image_write_png_rgb((out / name).string().c_str(), with_rider.data(), W, H));
        // A copy with a magenta square round each foot the riding code has.
        std::vector<unsigned char> marked = with_rider;
        for (const Vec3& f : feet)
            mark_square(&marked, eye, at, f);
        std::string marked_name = std::string(name).insert(std::strlen(name) - 4, "_marked");
        EXPECT_TRUE(image_write_png_rgb((out / marked_name).string().c_str(), marked.data(), W, H));
        // The same view with the bike and its feet far away.
        bike_translate(b, 0, 500, 0);
        Vec3 kept_feet[2] = {b->foot_position[0], b->foot_position[1]};
        b->foot_position[0] = b->foot_position[0] + vec3(0, 500, 0);
        b->foot_position[1] = b->foot_position[1] + vec3(0, 500, 0);
        std::vector<unsigned char> without = draw(scene, s, eye, at);
        bike_translate(b, 0, -500, 0);
        b->foot_position[0] = kept_feet[0];
        b->foot_position[1] = kept_feet[1];
        int moved = 0;
        for (int k = 0; k < 2; k++)
            if (weight[k] > 0.9) {
                moved++;
                EXPECT_TRUE(differs_near(with_rider, without, eye, at, feet[k])) << name << " foot " << k;
            }
        EXPECT_GE(moved, 1) << name;
    };

    // At a standstill behind the gate with the foot put down.
    for (int i = 0; i < TICKS_PER_SECOND; i++) {
        bike_set_sit_dab(b, 1);
        simulation_tick(&s);
    }
    EXPECT_GT(b->foot_dab, 0.9);
    check("foot_down.png", 5);

    // Thrown off riding away from the dropped gate: half a second later he
    // hangs on the bars, his feet off the pegs and loose.
    bike_set_sit_dab(b, 0);
    while (s.race.timing.clock < s.race.timing.start_tick + TICKS_PER_SECOND / 2)
        simulation_tick(&s);
    for (int i = 0; i < 2 * TICKS_PER_SECOND; i++) {
        bike_set_clutch(b, 1);
        bike_set_throttle(b, 0.6);
        simulation_tick(&s);
    }
    const dReal* v = dBodyGetLinearVel(b->body[BODY_FRAME]);
    EXPECT_GT(vec3_length(vec3(v[0], v[1], v[2])), 10) << "under way when thrown";
    bike_set_throttle(b, 0);
    bike_bail_out(b);
    ASSERT_GT(b->crash_timer, 0);
    for (int i = 0; i < TICKS_PER_SECOND / 2; i++)
        simulation_tick(&s);
    ASSERT_GT(b->crash_timer, 0);
    check("thrown.png", 7);
    // And lying on the ground a second later.
    for (int i = 0; i < TICKS_PER_SECOND; i++)
        simulation_tick(&s);
    ASSERT_GT(b->crash_timer, 0);
    check("thrown_later.png", 7);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    app_scene_destroy(scene);
    session_end(&s);
}
