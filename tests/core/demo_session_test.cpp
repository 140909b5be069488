// Demos in a race: a recorded race replayed where it was ridden, seeking
// back and forth, old version-4 demos, the server race's delayed recording,
// the time trial's fastest lap and ghosts, and bad or cut-short files.
#include "core/demo_session.h"

#include "core/session.h"
#include "files/config.h"
#include "files/stream.h"
#include "physics/bike.h"
#include "physics/body_math.h"
#include "platform/audio.h"
#include "platform/audio_internal.h"
#include "race/demo_file.h"
#include "race/state_record.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The built data set, an empty user folder and the test's own session on
// "oakbasin" with course followers (robots riding the centre line).
struct DemoData {
    bool ok;
    std::string user = test_scratch_dir("demo-user");
    std::unique_ptr<Session> session = std::make_unique<Session>();
    DemoData()
    {
        setenv("RQ_HOME", KESTRUM_GAME_DIR, 1);
        setenv("XDG_DATA_HOME", user.c_str(), 1);
        data_paths_reset();
        ok = test_have_game_data() && physics_world_init();
        config_reset_defaults();
        session->settings.track = "oakbasin";
        session->settings.follow_course = true;
        session->settings.learn = false;
        session->settings.seed = 7;
    }
    ~DemoData()
    {
        session_end(session.get());
        physics_world_close();
        unsetenv("RQ_HOME");
        unsetenv("XDG_DATA_HOME");
        data_paths_reset();
    }
    Session& s() { return *session; }
    std::string user_file(const std::string& name) { return user + "/kestrum/" + name; }
    // A race of n followers, recorded when record is set.
    bool race(int n, bool record, int laps = 3)
    {
        SessionParams p;
        for (int j = 0; j < n; j++)
            p.lineup[size_t(j)] = LINEUP_ROBOT;
        p.record = record;
        p.laps = laps;
        return session_start(session.get(), p);
    }
    // The demo watched on its own: every slot empty, filled from the demo.
    bool watch(const std::string& demo = "", bool record = false)
    {
        SessionParams p;
        p.playback = true;
        p.demo = demo;
        p.record = record;
        p.laps = 10;
        return session_start(session.get(), p);
    }
    void until(int clock)
    {
        while (s().race.timing.clock < clock)
            simulation_tick(session.get());
    }
};

Vec3 frame_at(const Rider& r) { return ode_vec(dBodyGetPosition(r.bike->body[BODY_FRAME])); }

// Every rider's frame position at each whole second, by slot.
using Positions = std::map<int, std::vector<Vec3>>;

void note_second(const Session& s, Positions* out)
{
    for (int j = 0; j < SLOT_COUNT; j++)
        if (s.riders[j].bike)
            (*out)[j].push_back(frame_at(s.riders[j]));
}

std::vector<int> standings_slots(const Session& s)
{
    std::vector<int> out;
    for (int i = 0; i < s.race.timing.standings_count; i++)
        out.push_back(s.race.timing.standings[i].slot * 1000 + s.race.timing.standings[i].gates_passed);
    return out;
}

int playback_riders(const Session& s)
{
    int n = 0;
    for (const Rider& r : s.riders)
        n += r.bike && r.driver == DRIVER_EXTERNAL;
    return n;
}

// Long enough that the first rider has passed his second gate.
const int SECONDS = 28;

}  // namespace

// Six riders raced for 28 s and recorded; watched again, every rider is at
// each whole second where he was, within one step of the record's
// positions, and the standings come out the same.
TEST(DemoSession, RecordedRaceReplaysWhereItWasRidden)
{
    DemoData d;
    if (!d.ok)
        GTEST_SKIP() << "data set not built";
    ASSERT_TRUE(d.race(6, true));
    ASSERT_TRUE(d.s().race.recording);
    Positions ridden;
    for (int sec = 1; sec <= SECONDS; sec++) {
        d.until(sec * TICKS_PER_SECOND);
        note_second(d.s(), &ridden);
    }
    std::vector<int> order = standings_slots(d.s());
    ASSERT_GE(d.s().riders[0].progress.gates_passed, 2);
    StateBounds bounds = state_bounds(&d.s().track.hf);

    ASSERT_TRUE(d.watch());
    EXPECT_TRUE(d.s().race.playback);
    EXPECT_FALSE(d.s().race.recording);
    ASSERT_EQ(playback_riders(d.s()), 6);
    Positions watched;
    for (int sec = 1; sec <= SECONDS; sec++) {
        d.until(sec * TICKS_PER_SECOND);
        note_second(d.s(), &watched);
    }
    double worst = 0;
    for (auto& [slot, seconds] : ridden)
        for (size_t k = 0; k < seconds.size(); k++)
            worst = std::max(worst, vec3_length(seconds[k] - watched[slot][k]));
    EXPECT_LE(worst, state_position_error(bounds) + 1e-4);
    EXPECT_EQ(standings_slots(d.s()), order);
    for (const Rider& r : d.s().riders) {
        if (r.bike) {
            EXPECT_EQ(r.sound.gain, 1);
        }
    }

    // Past the end the riders stand still and fall silent; the race runs on.
    d.until((SECONDS + 2) * TICKS_PER_SECOND);
    Vec3 stood = frame_at(d.s().riders[0]);
    d.until((SECONDS + 3) * TICKS_PER_SECOND);
    EXPECT_EQ(vec3_length(frame_at(d.s().riders[0]) - stood), 0);
    EXPECT_EQ(d.s().riders[0].sound.gain, 0);
}

// Skipping 10 s forward and rewinding 5 s lands where playing straight to
// that time does: the same poses, gates passed and standings.
TEST(DemoSession, SeekingMatchesPlayingStraightThere)
{
    DemoData d;
    if (!d.ok)
        GTEST_SKIP() << "data set not built";
    ASSERT_TRUE(d.race(4, true));
    d.until(SECONDS * TICKS_PER_SECOND);

    struct At {
        std::vector<Vec3> where;
        std::vector<int> gates, order;
    };
    auto at = [&](const Session& s) {
        At a;
        for (const Rider& r : s.riders)
            if (r.bike) {
                a.where.push_back(frame_at(r));
                a.gates.push_back(r.progress.gates_passed);
            }
        a.order = standings_slots(s);
        return a;
    };
    ASSERT_TRUE(d.watch());
    d.until(10 * TICKS_PER_SECOND);
    At ten = at(d.s());
    d.until(15 * TICKS_PER_SECOND);
    At fifteen = at(d.s());

    ASSERT_TRUE(d.watch());
    d.until(5 * TICKS_PER_SECOND);
    demo_seek(d.session.get(), 10, false);
    EXPECT_EQ(d.s().race.timing.clock, 15 * TICKS_PER_SECOND);
    At skipped = at(d.s());
    for (size_t i = 0; i < skipped.where.size(); i++)
        EXPECT_LT(vec3_length(skipped.where[i] - fifteen.where[i]), 1e-9) << i;

    // Going on from there, the gates are passed as they were.
    d.until(15 * TICKS_PER_SECOND + 64);
    demo_seek(d.session.get(), -5.5, false);
    EXPECT_EQ(d.s().race.timing.clock, 10 * TICKS_PER_SECOND);
    At back = at(d.s());
    for (size_t i = 0; i < back.where.size(); i++)
        EXPECT_LT(vec3_length(back.where[i] - ten.where[i]), 1e-9) << i;
    EXPECT_EQ(back.gates, ten.gates);
    EXPECT_EQ(back.order, ten.order);

    // Accurate skipping runs the ticks: the same place again.
    demo_seek(d.session.get(), 5, true);
    EXPECT_EQ(d.s().race.timing.clock, 15 * TICKS_PER_SECOND);
    for (size_t i = 0; i < fifteen.where.size(); i++)
        EXPECT_LT(vec3_length(at(d.s()).where[i] - fifteen.where[i]), 1e-9) << i;
    EXPECT_EQ(at(d.s()).gates, fifteen.gates);
}

// An old demo: version 4 with only three numbers starts at 14 s and is
// read and sought in 26-byte records.
TEST(DemoSession, VersionFourDemoPlaysAndSeeks)
{
    DemoData d;
    if (!d.ok)
        GTEST_SKIP() << "data set not built";
    ASSERT_TRUE(d.race(2, true));
    d.until(12 * TICKS_PER_SECOND);
    ASSERT_TRUE(d.watch());
    d.until(8 * TICKS_PER_SECOND);
    std::vector<Vec3> at8 = {frame_at(d.s().riders[0]), frame_at(d.s().riders[1])};
    session_end(d.session.get());

    // The same race as version 4: the rider byte in place of 14 bytes.
    std::string v5 = test_read_file(d.user_file("demos/default.rqdemo"));
    size_t data = 0;
    for (int lines = 0; lines < 6; lines++)
        data = v5.find('\n', data) + 1;
    std::string v4 = "RQ04 2 0\n" + v5.substr(v5.find('\n') + 1, data - v5.find('\n') - 1);
    for (size_t at = data; at + 39 <= v5.size(); at += 39)
        v4 += v5.substr(at, 20) + char(128) + v5.substr(at + 34, 5);
    ASSERT_TRUE(test_write_file(d.user_file("demos/old.rqdemo"), v4));

    ASSERT_TRUE(d.watch("@demos/old.rqdemo"));
    EXPECT_EQ(d.s().playback.record_size, 26);
    EXPECT_EQ(d.s().race.timing.start_tick, 1792);
    d.until(2 * TICKS_PER_SECOND);
    demo_seek(d.session.get(), 6, false);
    EXPECT_EQ(d.s().race.timing.clock, 8 * TICKS_PER_SECOND);
    for (int j = 0; j < 2; j++)
        EXPECT_LT(vec3_length(frame_at(d.s().riders[j]) - at8[size_t(j)]), 0.01) << j;
}

// In a server race the recording shows the riders 127 ticks late, from
// their state histories, and writes nothing before.
TEST(DemoSession, ServerRaceRecordingLagsTheClock)
{
    DemoData d;
    if (!d.ok)
        GTEST_SKIP() << "data set not built";
    ASSERT_TRUE(d.race(1, false));
    Session& s = d.s();
    s.race.server_race = true;
    StateBounds bounds = state_bounds(&s.track.hf);
    uint8_t old_state[STATE_RECORD_SIZE];
    state_encode(s.riders[0].bike, bounds, old_state);
    old_state[38] = 0x42;  // an engine speed the live bike does not have
    state_history_append(&s.history[0], 3, old_state);
    demo_record_start(&s);
    ASSERT_TRUE(s.race.recording);
    std::string path = d.user_file("demos/default.rqdemo.tmp");  // the recording until it ends
    size_t header = test_read_file(path).size();
    for (int clock = 1; clock < 127; clock++) {
        s.race.timing.clock = clock;
        demo_record_tick(&s);
    }
    EXPECT_EQ(test_read_file(path).size(), header);
    s.race.timing.clock = 130;  // shows tick 3
    demo_record_tick(&s);
    std::string bytes = test_read_file(path);
    ASSERT_EQ(bytes.size(), header + STATE_RECORD_SIZE);
    EXPECT_EQ(bytes.substr(header), std::string(reinterpret_cast<char*>(old_state), STATE_RECORD_SIZE));
    demo_record_stop(&s);
}

namespace {

// Slot 0 crossing a lap line: the gate positions from `from` to `line`
// passed 100 ticks apart from `tick` on, the one at `skip` (if any) skipped.
void ride_to_lap_line(Session& s, int from, int line, int tick, int skip = -1)
{
    RaceProgress& p = s.riders[0].progress;
    for (int pos = from; pos <= line; pos++) {
        if (int(p.gate_times.size()) <= pos)
            p.gate_times.resize(size_t(pos) + 1, -1);
        p.gate_times[size_t(pos)] = pos == skip ? -1 : tick + (pos - from) * 100;
    }
    p.gates_passed = line + 1;
}

int laps(const Session& s, int slot) { return laps_completed(&s.course, &s.riders[slot].progress); }

}  // namespace

TEST(DemoSession, TimeTrialKeepsTheFastestLapAndRidesItAsAGhost)
{
    DemoData d;
    if (!d.ok)
        GTEST_SKIP() << "data set not built";
    // A lap left by an earlier attempt, no fastest lap yet.
    DemoHeader h;
    h.track = "oakbasin";
    h.riders.push_back(DemoRider{"kx125", "", "", "", "", "42"});
    DemoRecording old;
    ASSERT_TRUE(demo_recording_open(&old, "@oakbasin/lastlap.rqdemo", h));
    std::string tick(STATE_RECORD_SIZE, '\x80');
    for (int t = 0; t < 50; t++)
        demo_recording_write(&old, reinterpret_cast<const uint8_t*>(tick.data()));
    demo_recording_close(&old, nullptr, nullptr);
    std::string earlier = test_read_file(d.user_file("oakbasin/lastlap.rqdemo"));

    SessionParams p;
    p.time_trial = true;
    p.laps = 1000;
    ASSERT_TRUE(session_start(d.session.get(), p));
    Session& s = d.s();
    const GateCourse& c = s.course;
    ASSERT_GT(c.first_count, 1);
    EXPECT_EQ(demo_rename(&s, "foo"), "Not currently recording a demo");

    // The first crossing: no lap time yet, the old lap becomes the fastest
    // and its rider comes back as the ghost in slot 1.
    int clock = s.race.timing.clock;
    int lap_line = c.first_count - 1, next_line = c.first_count + c.normal_count - 1;
    ride_to_lap_line(s, c.first_count - 2, lap_line, clock);
    demo_trial_tick(&s, 0, 0);
    EXPECT_EQ(test_read_file(d.user_file("oakbasin/fastlap.rqdemo")), earlier);
    EXPECT_EQ(s.race.practice_laps.last, 0);
    ASSERT_NE(s.riders[1].bike, nullptr);
    EXPECT_EQ(s.riders[1].driver, DRIVER_EXTERNAL);
    EXPECT_STREQ(s.riders[1].bike->number, "42");
    EXPECT_EQ(s.riders[1].progress.gates_passed, c.first_count - 1);
    EXPECT_TRUE(s.race.playback);
    EXPECT_TRUE(s.race.recording);
    // The new lap is recorded beside the old one, which stays until the lap ends.
    EXPECT_NE(test_read_file(d.user_file("oakbasin/lastlap.rqdemo.tmp")), earlier);
    EXPECT_EQ(test_read_file(d.user_file("oakbasin/lastlap.rqdemo")), earlier);

    // A lap with a skipped gate: timed as nothing, the fastest lap stays.
    ride_to_lap_line(s, lap_line, next_line, clock + 1000, c.first_count + 1);
    demo_trial_tick(&s, 1, laps(s, 1));
    EXPECT_EQ(s.riders[0].progress.gates_passed, lap_line);  // timed from the lap line again
    EXPECT_EQ(s.race.practice_laps.last, 0);
    EXPECT_EQ(test_read_file(d.user_file("oakbasin/fastlap.rqdemo")), earlier);

    // A clean lap ahead of the ghost: its time is the last and the best, and
    // it is kept as the fastest.
    int start = clock + 5000;
    ride_to_lap_line(s, lap_line, next_line, start);
    demo_trial_tick(&s, 1, laps(s, 1));
    float lap = float(c.normal_count * 100) / TICKS_PER_SECOND;
    EXPECT_FLOAT_EQ(s.race.practice_laps.last, lap);
    EXPECT_FLOAT_EQ(s.race.practice_laps.best, lap);
    std::string fastest = test_read_file(d.user_file("oakbasin/fastlap.rqdemo"));
    EXPECT_NE(fastest, earlier);
    EXPECT_EQ(fastest.substr(0, 5), "RQ05 ");
    EXPECT_NE(fastest.find("\noakbasin\n"), std::string::npos);
}

// A demo that is missing, has a bad header or is cut short never stops the
// session: it runs without (or with stalled) playback riders.
TEST(DemoSession, BadDemosLeaveTheSessionRunning)
{
    DemoData d;
    if (!d.ok)
        GTEST_SKIP() << "data set not built";
    ASSERT_TRUE(test_write_file(d.user_file("demos/bad.rqdemo"), "RQ07 1 0 0 0\noakbasin\nkx125||||\n1\n"));
    for (const char* name : {"@demos/bad.rqdemo", "@demos/missing.rqdemo"}) {
        ASSERT_TRUE(d.watch(name)) << name;
        EXPECT_FALSE(d.s().race.playback);
        EXPECT_EQ(playback_riders(d.s()), 0);
        d.until(64);
    }
    // Two riders, the second record of the third tick cut short.
    ASSERT_TRUE(d.race(2, true));
    d.until(3);
    session_end(d.session.get());
    std::string full = test_read_file(d.user_file("demos/default.rqdemo"));
    ASSERT_TRUE(test_write_file(d.user_file("demos/cut.rqdemo"), full.substr(0, full.size() - 20)));
    // The demo's riders are heard, each until his records run out.
    Audio* audio = audio_open_readback(nullptr, 44100, 735);
    ASSERT_NE(audio, nullptr);
    d.s().audio = audio;
    ASSERT_TRUE(d.watch("@demos/cut.rqdemo"));
    ASSERT_EQ(playback_riders(d.s()), 2);
    EXPECT_NE(d.s().riders[0].sound.voice, nullptr);
    EXPECT_NE(d.s().riders[1].sound.voice, nullptr);
    d.until(3);
    EXPECT_EQ(d.s().riders[0].sound.gain, 1);
    EXPECT_EQ(d.s().riders[1].sound.gain, 0);
    d.until(200);
    EXPECT_EQ(d.s().riders[0].sound.gain, 0);
    session_end(d.session.get());
    EXPECT_TRUE(audio->voices.empty());
    d.s().audio = nullptr;
    audio_close(audio);
}

// Watching the default demo while recording would write over it as it is
// read: recording is refused and the demo kept.
TEST(DemoSession, RecordingOverTheDemoBeingWatchedIsRefused)
{
    DemoData d;
    if (!d.ok)
        GTEST_SKIP() << "data set not built";
    ASSERT_TRUE(d.race(2, true));
    d.until(64);
    session_end(d.session.get());
    std::string demo = test_read_file(d.user_file("demos/default.rqdemo"));
    ASSERT_TRUE(d.watch(DEMO_DEFAULT_FILE, true));
    EXPECT_TRUE(d.s().race.playback);
    EXPECT_FALSE(d.s().race.recording);
    std::vector<std::string> messages;
    session_messages_take(d.session.get(), &messages);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Can't record and play from same file - recording disabled");
    d.until(32);
    session_end(d.session.get());
    EXPECT_EQ(test_read_file(d.user_file("demos/default.rqdemo")), demo);
}
