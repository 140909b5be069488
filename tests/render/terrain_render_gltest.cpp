// The shipped "oakbasin" ground drawn from a fixed camera with a few models
// standing on it, written to build-test/terrain_view.png for looking at.
#include "render/terrain_render.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "files/image.h"
#include "files/stream.h"
#include "platform/window.h"
#include "render/gl_caps.h"
#include "render/ground_textures.h"
#include "render/model.h"
#include "render/texture.h"
#include "render/track_render.h"
#include "track/track.h"
#include "test_support.h"

namespace {

constexpr int W = 640, H = 480;

// Opens one window for the whole test program and reuses it. The tried flag makes a failed open
// final, so every later test skips without trying again, and capabilities are queried only when a
// window opened.
Window* view_window()
{
    static Window* win = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        WindowRequest req{"terrain test", W, H, 32, 8, 24, 0, 0, true};
        win = window_open(req);
        if (win)
            gl_caps_query();
    }
    return win;
}

// RQ_HOME pointed at the built game folder for one test.
struct GameData {
    std::string old;
    bool had = false;
    GameData()
    {
        if (const char* v = std::getenv("RQ_HOME")) {
            old = v;
            had = true;
        }
        setenv("RQ_HOME", KESTRUM_GAME_DIR, 1);
        data_paths_reset();
    }
    ~GameData()
    {
        if (had)
            setenv("RQ_HOME", old.c_str(), 1);
        else
            unsetenv("RQ_HOME");
        data_paths_reset();
    }
};

struct Camera {
    Vec3 eye, target;
};

// Projection and modelview for a camera looking from eye to target, y up.
void camera_apply(TerrainRender* r, const Camera& cam)
{
    glViewport(0, 0, W, H);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    double near_plane = 1.0, far_plane = 4000.0;
    double top = near_plane * std::tan(30.0 * M_PI / 180.0), right = top * W / H;
    glFrustum(-right, right, -top, top, near_plane, far_plane);
    Vec3 f = cam.target - cam.eye;
    double len = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    f = f * (1.0 / len);
    Vec3 up = {0, 1, 0};
    Vec3 s = {f.y * up.z - f.z * up.y, f.z * up.x - f.x * up.z, f.x * up.y - f.y * up.x};
    double sl = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    s = s * (1.0 / sl);
    Vec3 u = {s.y * f.z - s.z * f.y, s.z * f.x - s.x * f.z, s.x * f.y - s.y * f.x};
    // Column-major as glLoadMatrixd reads it: the rows are s, u and -f, so the camera looks down
    // its own -z.
    double m[16] = {s.x, u.x, -f.x, 0, s.y, u.y, -f.y, 0, s.z, u.z, -f.z, 0, 0, 0, 0, 1};
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(m);
    glTranslated(-cam.eye.x, -cam.eye.y, -cam.eye.z);
    terrain_render_view(r, cam.eye, f);
}

// Clear colour, which is_sky also uses in bytes: 0.55×255+0.5 → 140, 0.70 → 179, 0.90 → 230.
const float SKY[3] = {0.55f, 0.70f, 0.90f};

void draw_ground(TerrainRender* r, const Camera& cam)
{
    glClearColor(SKY[0], SKY[1], SKY[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera_apply(r, cam);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    // GL_ALWAYS lets every ground fragment land whatever its depth while still writing depth.
    // Restoring GL_LEQUAL afterwards makes the models drawn next hide behind ground that is
    // nearer.
    glDepthFunc(GL_ALWAYS);
    terrain_render(r);
    glDepthFunc(GL_LEQUAL);
}

void draw_models(const HeightField* hf, const Camera& cam)
{
    // Model, ground position x/z and turn in degrees about y. The height comes from the terrain,
    // so each model stands on the ground.
    struct Placed { const char* name; double x, z, turn; } placed[] = {
        {"@startgate.jm", 250, 722, 90},     {"@statues/haybale.jm", 300, 705, 0},
        {"@statues/haybale.jm", 305, 708, 30}, {"@statues/haybale.jm", 340, 740, 0},
        {"@crf250_frame.jm", 285, 725, 90},  {"@statues/tree.jm", 330, 660, 0},
    };
    // w = 0 makes GL_LIGHT0 a directional light rather than a point.
    float light[4] = {-0.45f, 0.75f, 0.35f, 0};
    float white[4] = {0.8f, 0.8f, 0.75f, 1}, ambient[4] = {0.45f, 0.45f, 0.5f, 1};
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    for (const Placed& p : placed) {
        Mesh* mesh = model_load(p.name);
        ASSERT_NE(mesh, nullptr) << p.name;
        Vec3 at = {p.x, terrain_height(hf, p.x, p.z), p.z};
        glPushMatrix();
        glTranslated(at.x, at.y, at.z);
        glRotated(p.turn, 0, 1, 0);
        model_draw_lit(mesh, cam.eye, at);
        glPopMatrix();
    }
    glDisable(GL_LIGHTING);
}

// Finishes the GL work and reads the back buffer, which holds the frame because nothing swaps.
// Output row y takes GL row H-1-y; for example, row 0 is GL row 479, the top of the picture.
std::vector<uint8_t> read_back()
{
    glFinish();
    std::vector<uint8_t> rgb(size_t(W) * H * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    // Rows come bottom first; pictures are top first.
    std::vector<uint8_t> flipped(rgb.size());
    for (int y = 0; y < H; y++)
        std::copy(rgb.begin() + size_t(H - 1 - y) * W * 3, rgb.begin() + size_t(H - y) * W * 3,
                  flipped.begin() + size_t(y) * W * 3);
    return flipped;
}

bool is_sky(const uint8_t* px)
{
    for (int c = 0; c < 3; c++)
        if (std::abs(int(px[c]) - int(SKY[c] * 255 + 0.5f)) > 2)
            return false;
    return true;
}

// Only x/z matter here: LoadedTrack puts the eye 14 above the ground and the target on it.
const Camera VIEW = {{190, 0, 770}, {420, 0, 690}};

// The shipped track with what the renderer makes of it.
struct LoadedTrack {
    GameData data;
    Track track;
    TrackRender render;
    TerrainRender* r = &render.terrain;
    const HeightField* hf = &track.hf;
    bool ok = false;
    Camera cam = VIEW;
    LoadedTrack()
    {
        track.name = "oakbasin";
        ok = track_load(&track);
        if (ok) {
            TrackRenderSettings settings;
            settings.terrain.detail = 0.125f / 50;
            track_render_make(&render, &track, settings);
            cam.eye.y = terrain_height(hf, cam.eye.x, cam.eye.z) + 14;
            cam.target.y = terrain_height(hf, cam.target.x, cam.target.z);
            // The blocks, then every window texture around the camera, one
            // a frame as the game composes them.
            terrain_render_view(r, cam.eye, cam.target - cam.eye);
            for (int frame = 0; frame < 100; frame++)
                ground_textures_update(&r->textures, hf, r->lod.camera, 1);
        }
    }
    ~LoadedTrack()
    {
        // Render data goes before the track it was made from; the caches are emptied so the next
        // test loads afresh.
        track_render_free(&render);
        track_free(&track);
        model_cache_clear();
        texture_release_all();
    }
};

TEST(TerrainRender, OakBasinViewHasGroundBelowAndSkyAbove)
{
    if (!view_window())
        GTEST_SKIP() << "no window can be opened";
    if (!test_have_game_data())
        GTEST_SKIP() << "no built game data";
    LoadedTrack t;
    ASSERT_TRUE(t.ok);
    ASSERT_FALSE(t.r->textures.blocks.empty());
    for (int tex : t.r->textures.blocks)
        EXPECT_NE(tex, 0);

    // The vertex-array switch is global, so each test sets it rather than relying on the last one.
    terrain_render_set_vertex_arrays(true);
    draw_ground(t.r, t.cam);
    draw_models(t.hf, t.cam);
    std::vector<uint8_t> image = read_back();
    // The picture writer takes rows bottom first, as GL reads them.
    std::vector<uint8_t> gl_rows(image.size());
    for (int y = 0; y < H; y++)
        std::copy(image.begin() + size_t(H - 1 - y) * W * 3, image.begin() + size_t(H - y) * W * 3,
                  gl_rows.begin() + size_t(y) * W * 3);
    ASSERT_TRUE(image_write_png_rgb(KESTRUM_BINARY_DIR "/terrain_view.png", gl_rows.data(), W, H));
    EXPECT_GT(t.r->lod.polygons, 100);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Colours are packed as 0xRRGGBB. Sky is counted in the top 60 rows and in the bottom 240.
    std::set<int> colours;
    int sky_top = 0, sky_bottom = 0, greenish_bottom = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const uint8_t* px = &image[(size_t(y) * W + x) * 3];
            colours.insert(px[0] << 16 | px[1] << 8 | px[2]);
            bool sky = is_sky(px);
            if (y < H / 8)
                sky_top += sky;
            if (y >= H / 2) {
                sky_bottom += sky;
                // px[0] - 10 is computed as int, so red below 10 gives a negative bound, not a
                // wrapped byte.
                greenish_bottom += px[1] > px[2] && px[1] >= px[0] - 10;
            }
        }
    EXPECT_GT(colours.size(), 1000u) << "a textured, shaded ground has many colours";
    // 640 × 60 / 2 = 19200, so more than half of the top eighth must be sky; the grass test below
    // needs 640 × 240 / 4 = 38400 pixels.
    EXPECT_GT(sky_top, W * (H / 8) / 2) << "the sky fills the top of the picture";
    EXPECT_EQ(sky_bottom, 0) << "the ground fills the lower half without holes";
    EXPECT_GT(greenish_bottom, W * (H / 2) / 4) << "grass in the valley";
}

TEST(TerrainRender, ImmediateModeDrawsTheSamePicture)
{
    if (!view_window())
        GTEST_SKIP() << "no window can be opened";
    if (!test_have_game_data())
        GTEST_SKIP() << "no built game data";
    LoadedTrack t;
    ASSERT_TRUE(t.ok);
    terrain_render_set_vertex_arrays(true);
    draw_ground(t.r, t.cam);
    std::vector<uint8_t> arrays = read_back();
    int polygons = t.r->lod.polygons;
    terrain_render_set_vertex_arrays(false);
    draw_ground(t.r, t.cam);
    std::vector<uint8_t> immediate = read_back();
    terrain_render_set_vertex_arrays(true);
    // Equal polygon counts show both modes drew the same level of detail, so pixel differences
    // come from the draw path alone.
    EXPECT_EQ(t.r->lod.polygons, polygons);
    size_t differ = 0;
    for (size_t k = 0; k < arrays.size(); k++)
        differ += std::abs(int(arrays[k]) - int(immediate[k])) > 2;
    EXPECT_LT(differ, arrays.size() / 1000);
}

// Frames per second of the ground alone; run with KESTRUM_BENCH=1.
TEST(TerrainRender, DrawRateBenchmark)
{
    if (!std::getenv("KESTRUM_BENCH"))
        GTEST_SKIP() << "benchmark: set KESTRUM_BENCH=1";
    if (!view_window() || !test_have_game_data())
        GTEST_SKIP() << "no window or no game data";
    LoadedTrack t;
    ASSERT_TRUE(t.ok);
    for (bool arrays : {true, false}) {
        terrain_render_set_vertex_arrays(arrays);
        // One untimed draw first, then glFinish on each frame so the clock counts finished GL
        // work. The rate is frames over the time measured after the last frame.
        draw_ground(t.r, t.cam);
        glFinish();
        auto start = std::chrono::steady_clock::now();
        int frames = 0;
        double seconds = 0;
        while (seconds < 3.0) {
            draw_ground(t.r, t.cam);
            glFinish();
            frames++;
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        std::printf("terrain draw %dx%d, %s: %.1f frames/s, %d rim vertices a frame\n", W, H,
                    arrays ? "vertex arrays" : "immediate mode", frames / seconds, t.r->lod.polygons);
    }
    // Leaves the global switch as the other tests expect it.
    terrain_render_set_vertex_arrays(true);
}

}  // namespace
