// The console commands as a player types them: which lines are commands,
// what each one changes and answers, and the track's summary file.
#include "core/console.h"

#include "core/cameras.h"
#include "core/message_log.h"
#include "core/session.h"
#include "files/config.h"
#include "files/stream.h"
#include "physics/bike.h"
#include "sound/pipe_model.h"
#include "test_support.h"
#include "track/track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// An empty data folder and user folder, the physics world, a session with
// no track and, when asked for, a rider in slot 0 that the camera follows.
struct ConsoleRig {
    // Members are initialised in declaration order, so dir must come before data, which is built
    // from it.
    std::string dir = test_scratch_dir("data");
    GameDataScope data{dir};
    std::unique_ptr<Session> session = std::make_unique<Session>();
    MessageLog log;
    FreeCamera camera;
    ConsoleTarget t;

    ConsoleRig()
    {
        // Defaults are reset in every rig, so each case begins with fov at 110 and
        // billboard_optimize_lookahead at 8, the values the cases expect when a command changes
        // nothing.
        physics_world_init();
        config_reset_defaults();
        message_log_clear(&log);
        t.session = session.get();
        t.messages = &log;
        t.free_camera = &camera;
    }
    ~ConsoleRig()
    {
        // The bike is freed before the physics world it lives in is closed.
        Rider& r = session->riders[0];
        if (r.bike)
            bike_free(r.bike);
        r.bike = nullptr;
        physics_world_close();
    }
    Rider& ride(const char* model)
    {
        Rider& r = session->riders[0];
        r.bike = bike_create(model, 0, "1", nullptr, nullptr, nullptr, nullptr);
        r.sound.model = pipe_model_default(bike_two_stroke(r.bike));
        // Setting the viewed slot lets /pipe and /camangle find a rider; without it they end
        // early.
        t.viewed_slot = 0;
        return r;
    }
    ConsoleResult run(const char* line) { return console_command(&t, line); }
    int answers() const { return log.next; }
    std::string last() const { return answers() ? message_log_line(&log, 0) : ""; }
};

TEST(Console, CommandsAnswerAndChangeTheirSettings)
{
    struct Case {
        const char* line;
        ConsoleResult result;
        const char* answer;  // "" none
        const char* key;     // a setting it changes, or null
        double value;
    };
    // "/fov" clamps to 10..170. "/fovea 50" matches the name "fov", so "ea 50" is not a number and
    // gets the usage line. Exact commands followed by a space, and unknown names, end early with
    // no answer.
    const Case cases[] = {
        {"/fov 90", CONSOLE_RAN, "fov set", "fov", 90},
        {"\\fov 90", CONSOLE_RAN, "fov set", "fov", 90},   // a backslash works as "/"
        {"/fov 200", CONSOLE_RAN, "fov set", "fov", 170},  // the slider's range
        {"/fov 2", CONSOLE_RAN, "fov set", "fov", 10},
        {"/fovea 50", CONSOLE_RAN, "Usage: fov <degrees>", "fov", 110},  // the name begins the line; "ea 50" is no number
        {"/fov", CONSOLE_RAN, "Usage: fov <degrees>", "fov", 110},
        {"/fov nan", CONSOLE_RAN, "Usage: fov <degrees>", "fov", 110},
        {"/bbopt 3", CONSOLE_RAN, "Billboard optimization window is now 3", "billboard_optimize_lookahead", 3},
        {"/bbopt", CONSOLE_RAN, "Billboard optimization window is now 8", "billboard_optimize_lookahead", 8},
        {"/togglespy", CONSOLE_RAN, "Spy mode ON", "spy", 1},
        {"/togglespy ", CONSOLE_EARLY_END, "", "spy", 0},  // exact commands take nothing after them
        {"/savetrackinfo", CONSOLE_RAN, "", nullptr, 0},   // no track: nothing, but it ran
        {"/savetrackinfo ", CONSOLE_EARLY_END, "", nullptr, 0},
        {"/renderstat", CONSOLE_EARLY_END, "", nullptr, 0},
        {"/nosuchcommand", CONSOLE_EARLY_END, "", nullptr, 0},
        {"/", CONSOLE_EARLY_END, "", nullptr, 0},
        {"/namedemo x", CONSOLE_RAN, "Not currently recording a demo", nullptr, 0},
        {"/pipe 3", CONSOLE_EARLY_END, "", nullptr, 0},        // no viewed rider
        {"/camangle 1 2", CONSOLE_EARLY_END, "", nullptr, 0},  // no viewed rider
    };
    for (const Case& c : cases) {
        // A fresh rig per case stops one case's setting from carrying into the next.
        ConsoleRig rig;
        EXPECT_EQ(rig.run(c.line), c.result) << c.line;
        EXPECT_EQ(rig.last(), c.answer) << c.line;
        EXPECT_LE(rig.answers(), 1) << c.line;
        if (c.key) {
            const ConfigSetting* s = config_find(c.key);
            // Sliders are read from slider_value and everything else from int_value, so the "spy"
            // toggle is compared as 0 or 1.
            double v = s->kind == CONFIG_SLIDER ? s->slider_value : s->int_value;
            EXPECT_DOUBLE_EQ(v, c.value) << c.line;
        }
    }
}

TEST(Console, RenderStatsAsksTheGameToShowThem)
{
    ConsoleRig rig;
    // The longer name succeeds silently, while "/renderstat" in the table above ends early.
    rig.run("/renderstats");
    EXPECT_TRUE(rig.t.render_stats);
    EXPECT_EQ(rig.answers(), 0);
}

TEST(Console, PipeFillsUnreadFieldsWithTheEngineTypesDefaults)
{
    struct Case {
        const char* bike;
        const char* line;
        double length, spread, gain;
        int first, last;
    };
    // Missing or unreadable fields take the engine type's defaults, from the first bad field on,
    // so "3 x 7 4 4" keeps only the length 3. The expected model applies the same numbers to a
    // copy of the default model and is compared tap by tap.
    const Case cases[] = {
        {"crf250(2009)", "/pipe 3", 3, 0.9182071685791016, -0.85, 0, 15},
        {"crf250(2009)", "/pipe 3 x 7 4 4", 3, 0.9182071685791016, -0.85, 0, 15},  // from the first bad field on
        {"cr125", "/pipe", 1.75, 0.3, -0.75, 0, 15},
        {"cr125", "/pipe 2 0.5 -0.3 4 4", 2, 0.5, -0.3, 4, 4},
    };
    for (const Case& c : cases) {
        ConsoleRig rig;
        Rider& r = rig.ride(c.bike);
        PipeModel want = r.sound.model;
        pipe_statement(&want, c.length, c.spread, c.gain, c.first, c.last);
        EXPECT_EQ(rig.run(c.line), CONSOLE_RAN) << c.line;
        EXPECT_EQ(rig.last(), "Pipe updated") << c.line;
        for (int k = 0; k < PIPE_TAPS; k++) {
            EXPECT_EQ(r.sound.model.tap_offset[k], want.tap_offset[k]) << c.line << " tap " << k;
            EXPECT_FLOAT_EQ(r.sound.model.tap_gain[k], want.tap_gain[k]) << c.line << " tap " << k;
        }
    }
}

TEST(Console, CamangleAimsTheFreeCameraOnlyWithBothAngles)
{
    ConsoleRig rig;
    rig.ride("crf250(2009)");
    // The rates start at 1 so the test can see they are zeroed only by a full command.
    rig.camera.yaw_rate = rig.camera.pitch_rate = 1;
    EXPECT_EQ(rig.run("/camangle 90"), CONSOLE_RAN);
    EXPECT_EQ(rig.last(), "Usage: camangle <yaw> <pitch>");
    EXPECT_EQ(rig.camera.yaw, 0);
    EXPECT_EQ(rig.camera.yaw_rate, 1);

    // Degrees become radians: 90 gives π/2 and -45 gives -π/4.
    EXPECT_EQ(rig.run("/camangle 90 -45"), CONSOLE_RAN);
    EXPECT_EQ(rig.last(), "Camera aimed");
    EXPECT_NEAR(rig.camera.yaw, M_PI / 2, 1e-12);
    EXPECT_NEAR(rig.camera.pitch, -M_PI / 4, 1e-12);
    EXPECT_EQ(rig.camera.yaw_rate, 0);
    EXPECT_EQ(rig.camera.pitch_rate, 0);
}

TEST(Console, SaveTrackInfoWritesTheSummaryOfTheLoadedTrack)
{
    ConsoleRig rig;
    Session& s = *rig.session;
    s.have_track = true;
    s.track.name = "testbasin";
    for (int k = 0; k < 20; k++)
        s.track.hash[k] = uint8_t(k * 13);
    s.course.first_count = 7;
    s.course.normal_count = 5;
    TrackCatalogue titled;
    titled.names = {"testbasin"};
    titled.titles = {"Test Basin"};

    // The catalogue's title, else the folder name.
    EXPECT_EQ(console_trackinfo_text(s.track, s.course, titled),
              "dir=testbasin\nlongname=Test Basin\nfirstlap=7\nnormallap=5\n"
              "hash=000d1a2734414e5b6875828f9ca9b6c3d0ddeaf7\n");
    // With an empty catalogue, longname falls back to the folder name.
    EXPECT_NE(console_trackinfo_text(s.track, s.course, TrackCatalogue()).find("longname=testbasin\n"),
              std::string::npos);

    std::string file = std::string(user_folder()) + "/testbasin.trackinfo";
    // The older file is replaced entirely: afterwards it holds exactly the summary.
    test_write_file(file, "an older summary\n");
    EXPECT_EQ(rig.run("/savetrackinfo"), CONSOLE_RAN);
    EXPECT_EQ(rig.last(), "Track info saved to testbasin.trackinfo");
    std::string text = test_read_file(file);
    EXPECT_EQ(text, console_trackinfo_text(s.track, s.course, track_catalogue));
}

}  // namespace
