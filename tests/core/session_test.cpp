#include "core/session.h"

#include "files/config.h"
#include "files/stream.h"
#include "net/client.h"
#include "net/client_race.h"
#include "physics/bike.h"
#include "physics/body_math.h"
#include "platform/audio.h"
#include "platform/audio_internal.h"
#include "platform/options.h"
#include "test_support.h"
#include "track/track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

// Points the data search at the built data set and the user folder at an
// empty scratch folder for the life of a test, and holds the test's own
// session on "oakbasin".
struct BuiltData {
    bool ok;
    std::unique_ptr<Session> session = std::make_unique<Session>();
    BuiltData()
    {
        setenv("RQ_HOME", KESTRUM_GAME_DIR, 1);
        setenv("XDG_DATA_HOME", test_scratch_dir("session-user").c_str(), 1);
        data_paths_reset();
        ok = test_have_game_data() && physics_world_init();
        config_reset_defaults();
        session->settings.track = "oakbasin";
    }
    ~BuiltData()
    {
        session_end(session.get());
        physics_world_close();
        unsetenv("RQ_HOME");
        unsetenv("XDG_DATA_HOME");
        data_paths_reset();
    }
    // A race of three laps at Novice with these line-up values in slots 0...
    bool start(std::initializer_list<int> lineup)
    {
        SessionParams p;
        std::copy(lineup.begin(), lineup.end(), p.lineup.begin());
        return session_start(session.get(), p);
    }
    void ticks(int n)
    {
        for (int t = 0; t < n; t++)
            simulation_tick(session.get());
    }
};

// The race of a server's client in slot 0 against a remote rider in slot 1,
// the gate dropping at start_tick.
bool start_client_race(BuiltData& data, NetClient* client, int start_tick)
{
    client->slot = 0;
    client->racing_slot = 0;
    client->local_lineup = LINEUP_HUMAN;
    client->race.track = "oakbasin";
    client->race.laps = 2;
    client->race.start_tick = start_tick;
    client->slots[1].remote = true;
    client->slots[1].info.bike = "kx125";
    client->slots[1].info.number = "2";
    return net_race_setup(client, data.session.get());
}

double frame_up(const Bike* b)
{
    const dReal* r = dBodyGetRotation(b->body[BODY_FRAME]);
    return r[5];  // world y of the body's y axis
}

}  // namespace

TEST(Session, RobotsStandOnTheStartingGatesOfTheTrack)
{
    BuiltData data;
    if (!data.ok)
        GTEST_SKIP() << "data set not built";
    ASSERT_TRUE(data.start({LINEUP_ROBOT, LINEUP_ROBOT, 0, LINEUP_ROSTER_NUMBER + 45, 0, 0, 0, 0, 0,
                            LINEUP_ROBOT_2STROKE}));
    Session& s = *data.session;
    ASSERT_EQ(s.course.starting.size(), 8u);
    EXPECT_EQ(s.race.timing.total_laps, 3);
    EXPECT_EQ(s.race.timing.halfway_lap, 2);
    EXPECT_GE(s.race.timing.start_tick, 13 * 128);
    EXPECT_STREQ(roster()[size_t(s.riders[3].roster_index)].number, "45");
    EXPECT_NE(std::string(bike_model_name(s.riders[9].bike)).find("125"), std::string::npos);
    EXPECT_EQ(s.race.timing.standings_count, 4);

    // Slot 9 stands at gate 1 (of 8) one row, 10 ft, behind slot 1.
    const StartingGate& g = s.course.starting[1];
    const dReal* p1 = dBodyGetPosition(s.riders[1].bike->body[BODY_FRAME]);
    const dReal* p = dBodyGetPosition(s.riders[9].bike->body[BODY_FRAME]);
    EXPECT_NEAR(p[0] - p1[0], 10 * std::sin(g.angle), 0.05);
    EXPECT_NEAR(p[2] - p1[2], 10 * std::cos(g.angle), 0.05);
    const double start_x = p[0], start_z = p[2];

    // The robots' map of the track's objects has every bale and block,
    // but not the starting gates: they drop flat at the start.
    auto disc_near = [&](double x, double z) {
        for (const WayDisc& d : s.ways.discs)
            if (std::hypot(d.x - x, d.z - z) < 2.5)
                return true;
        return false;
    };
    int objects = 0;
    for (const Statue& st : s.track.statues)
        if (st.shape_name.find("haybale") != std::string::npos || st.shape_name.find("tuffblock") != std::string::npos) {
            EXPECT_TRUE(disc_near(st.x, st.z)) << st.x << " " << st.z;
            objects++;
        }
    EXPECT_GT(objects, 10);
    for (const StartingGate& sg : s.course.starting) {
        const Statue& st = s.track.statues[size_t(sg.object)];
        EXPECT_FALSE(disc_near(st.x, st.z)) << st.x << " " << st.z;
    }

    // Without racing lines robots hold their brakes: three seconds later
    // they still stand upright near where they were dropped.
    data.ticks(3 * 128);
    EXPECT_EQ(s.race.timing.clock, 3 * 128);
    for (int j : {0, 3, 9}) {
        const Bike* b = s.riders[j].bike;
        EXPECT_GT(frame_up(b), 0.9) << j;
        const dReal* q = dBodyGetPosition(b->body[BODY_FRAME]);
        if (j == 9) {
            EXPECT_LT(std::hypot(q[0] - start_x, q[2] - start_z), 1.0);
        }
    }
}

TEST(Session, ABikeWhosePhysicsBrokeApartIsPutBackWhereItWas)
{
    BuiltData data;
    if (!data.ok)
        GTEST_SKIP() << "data set not built";
    ASSERT_TRUE(data.start({LINEUP_ROBOT, LINEUP_ROBOT}));
    Session& s = *data.session;
    data.ticks(128);
    // What a tangle of bikes leaves: one body flung off at a speed no ride
    // reaches, another gone to NaN.
    for (int j : {0, 1}) {
        Bike* b = s.riders[j].bike;
        const dReal* p = dBodyGetPosition(b->body[BODY_FRAME]);
        double x = p[0], z = p[2];
        s.riders[j].progress.gate_times.push_back(77);
        if (j == 0)
            dBodySetLinearVel(b->body[BODY_RIDER], 900, 0, 0);
        else
            dBodySetAngularVel(b->body[BODY_FRONT_WHEEL], NAN, 0, 0);
        ASSERT_TRUE(bike_motion_broken(b));
        data.ticks(1);
        EXPECT_FALSE(bike_motion_broken(b)) << j;
        p = dBodyGetPosition(b->body[BODY_FRAME]);
        EXPECT_LT(std::hypot(p[0] - x, p[2] - z), 1.0) << j;
        EXPECT_GT(frame_up(b), 0.95) << j;
        EXPECT_EQ(s.riders[j].progress.gate_times.back(), 77) << j;  // the race it has ridden stands
        data.ticks(128);
        EXPECT_FALSE(bike_motion_broken(b)) << j;
        EXPECT_GT(frame_up(b), 0.9) << j;
    }
}

TEST(Session, TimeTrialPutsThePlayerTwoGatesBeforeTheLapLine)
{
    BuiltData data;
    if (!data.ok)
        GTEST_SKIP() << "data set not built";
    SessionParams trial;
    trial.time_trial = true;
    trial.laps = 1000;
    ASSERT_TRUE(session_start(data.session.get(), trial));
    Session& s = *data.session;
    EXPECT_TRUE(s.race.time_trial);
    EXPECT_EQ(s.race.timing.clock, 300 * 128);
    ASSERT_NE(s.riders[0].bike, nullptr);
    EXPECT_EQ(s.riders[0].driver, DRIVER_PLAYER);
    int p = s.course.first_count - 2;
    EXPECT_EQ(s.riders[0].progress.gates_passed, p);
    const TimingGate& g = s.course.gates[size_t(course_gate_at(&s.course, p))];
    const dReal* at = dBodyGetPosition(s.riders[0].bike->body[BODY_FRAME]);
    // The frame body sits within a wheelbase of the bike's placement point.
    EXPECT_LT(std::hypot(at[0] - g.centre[0], at[2] - g.centre[2]), 4.5);
    for (int j = 1; j < SLOT_COUNT; j++)
        EXPECT_EQ(s.riders[j].bike, nullptr);
}

TEST(Session, UnknownTrackFailsAndLeavesNoRiders)
{
    BuiltData data;
    if (!data.ok)
        GTEST_SKIP() << "data set not built";
    data.session->settings.track = "nosuchtrack";
    EXPECT_FALSE(data.start({LINEUP_ROBOT}));
    for (const Rider& r : data.session->riders)
        EXPECT_EQ(r.bike, nullptr);
    EXPECT_FALSE(data.session->have_track);
}

TEST(Session, TheSameSeedGivesTheSameRaceBitForBit)
{
    BuiltData data;
    if (!data.ok)
        GTEST_SKIP() << "data set not built";
    Session& s = *data.session;
    s.settings.follow_course = true;
    s.settings.seed = 1234;
    uint64_t hashes[2];
    int gates[2];
    for (int run = 0; run < 2; run++) {
        ASSERT_TRUE(data.start({LINEUP_ROBOT, LINEUP_ROBOT, LINEUP_ROBOT}));
        data.ticks(10000);
        hashes[run] = session_state_hash(&s);
        gates[run] = s.riders[0].progress.gates_passed;
    }
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_EQ(gates[0], gates[1]);
    EXPECT_GT(gates[0], 3);  // the followers really rode
}

TEST(Session, ServerRaceHoldsAPlayerWhoLeavesTheGateEarly)
{
    BuiltData data;
    if (!data.ok)
        GTEST_SKIP() << "data set not built";
    SessionParams p;
    p.lineup[0] = LINEUP_HUMAN;
    p.lineup[1] = LINEUP_ROBOT;
    p.server_race = true;
    p.server_start_tick = 1500;
    ASSERT_TRUE(session_start(data.session.get(), p));
    Session& s = *data.session;
    EXPECT_EQ(s.race.timing.start_tick, 1500);  // the server's, not one drawn
    Bike* b = s.riders[0].bike;
    ASSERT_NE(b, nullptr);
    for (int t = 0; t < 64; t++) {
        bike_set_throttle(b, 0);
        data.ticks(1);
    }
    EXPECT_EQ(s.false_start_hold, 0) << "standing still at the gate is no false start";

    // Moved 10 ft forward before the drop: the hold begins and overrides the
    // player's full throttle until 15 s after the drop.
    session_drop_bike(&s.track.hf, b, s.player_start.x + 10, s.player_start.z, 0);
    int clock = s.race.timing.clock;
    bike_set_throttle(b, 1);
    data.ticks(1);
    std::vector<std::string> posted;
    session_messages_take(&s, &posted);
    EXPECT_EQ(posted, std::vector<std::string>{"15 second false start penalty"});
    EXPECT_EQ(s.false_start_hold, s.race.timing.start_tick - clock + 15 * 128);
    EXPECT_EQ(b->controls.throttle, 0);
    EXPECT_EQ(b->controls.front_brake, 1);
    EXPECT_EQ(b->controls.rear_brake, 1);
    EXPECT_EQ(b->controls.sit_dab, 1);
}

// Two bikes pressed against each other at a standstill stop pushing on each
// other after a few seconds, and touch again once they have been apart.
TEST(Session, BikesHeldTogetherAtACrawlAreLetThroughEachOtherUntilApart)
{
    BuiltData data;
    if (!data.ok)
        GTEST_SKIP() << "data set not built";
    ASSERT_TRUE(data.start({LINEUP_ROBOT, LINEUP_ROBOT}));
    Session& s = *data.session;
    Bike* a = s.riders[0].bike;
    Bike* b = s.riders[1].bike;
    const dReal* p = dBodyGetPosition(a->body[BODY_FRAME]);
    const double x = p[0], z = p[2];
    const double yaw = std::atan2(-dBodyGetRotation(a->body[BODY_FRAME])[2], -dBodyGetRotation(a->body[BODY_FRAME])[10]);
    // Both stand on the gate, brakes on: the second bike right beside the
    // first, bars over bars.
    auto place_beside = [&](double gap) {
        double tx = x + gap * std::cos(yaw), tz = z - gap * std::sin(yaw);
        session_drop_bike(&s.track.hf, b, tx, tz, yaw);  // the frame lands off the point dropped at
        const dReal* q = dBodyGetPosition(b->body[BODY_FRAME]);
        session_drop_bike(&s.track.hf, b, 2 * tx - q[0], 2 * tz - q[2], yaw);
    };
    place_beside(1.5);
    data.ticks(128);
    EXPECT_GE(b->last_bike_contact_tick, s.race.timing.clock - 8) << "the bikes should touch";
    data.ticks(3 * 128);
    EXPECT_TRUE(s.tangles[0][1].released);
    EXPECT_LT(b->last_bike_contact_tick, s.race.timing.clock - 64);

    // Apart, the pair is an ordinary pair again.
    place_beside(20);
    data.ticks(1);
    EXPECT_FALSE(s.tangles[0][1].released);
    place_beside(1.5);
    int placed = s.race.timing.clock;
    data.ticks(64);
    EXPECT_GE(b->last_bike_contact_tick, placed);
}

// A remote rider is where his latest state puts him, for the local rider
// as for the eye: the local bike meets him there, and nothing of him is
// left where he stood before.
TEST(Session, TheLocalRiderMeetsARemoteRiderWhereHisStatePutsHim)
{
    BuiltData data;
    if (!data.ok)
        GTEST_SKIP() << "data set not built";
    NetClient client;
    ASSERT_TRUE(start_client_race(data, &client, 100000));  // the gate drops long after the test
    Session& s = *data.session;
    Bike* local = s.riders[0].bike;
    Bike* remote = s.riders[1].bike;
    ASSERT_NE(local, nullptr);
    ASSERT_NE(remote, nullptr);
    const dReal* rot = dBodyGetRotation(local->body[BODY_FRAME]);
    const double yaw = std::atan2(-rot[2], -rot[10]);
    const Vec3 gate = ode_vec(dBodyGetPosition(local->body[BODY_FRAME]));
    const Vec3 aside = ode_vec(dBodyGetPosition(remote->body[BODY_FRAME]));  // where he waited for states
    const Vec3 right = vec3(rot[0], 0, rot[8]);  // square to the way the bikes point
    const Vec3 away = gate + vec3(-rot[2], 0, -rot[10]) * 40;
    // The local bike dropped with its frame over a point.
    auto place_local = [&](Vec3 at) {
        session_drop_bike(&s.track.hf, local, at.x, at.z, yaw);  // the frame lands off the point dropped at
        const dReal* q = dBodyGetPosition(local->body[BODY_FRAME]);
        session_drop_bike(&s.track.hf, local, 2 * at.x - q[0], 2 * at.z - q[2], yaw);
    };
    // Each state is taken from the local bike put where the remote rider is
    // to be (applied without velocities: both bikes stand); then the local
    // bike is put where it stands.
    struct Case {
        const char* what;
        Vec3 remote_at, local_at;
        bool touch;
    };
    const Case cases[] = {
        {"moved 3 ft aside: the local bike on his old place touches nothing", aside + right * 3, aside, false},
        {"moved beside the local bike, far from where he was: they touch", away + right * 1.5, away, true},
        {"moved on 3 ft: the local bike where he just was touches nothing", away + right * 4.5, away + right * 1.5,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        place_local(c.remote_at);
        uint8_t record[STATE_RECORD_SIZE];
        net_race_encode(&s, 0, record);
        int clock = s.race.timing.clock;
        net_race_apply_state(&s, 1, record, clock, 0);
        place_local(c.local_at);
        data.ticks(1);
        EXPECT_EQ(local->last_bike_contact_tick == clock, c.touch);
    }
}

// A client whose first clock from the server comes after the drop finds the
// starting gates down, as every other rider has them; one whose clock comes
// before it finds them standing.
TEST(Session, AServerRaceJoinedPastTheDropHasItsStartingGatesDown)
{
    BuiltData data;
    if (!data.ok)
        GTEST_SKIP() << "data set not built";
    for (int late : {0, 1}) {
        SCOPED_TRACE(late ? "first clock after the drop" : "first clock before the drop");
        NetClient client;
        const int start = 2000;
        ASSERT_TRUE(start_client_race(data, &client, start));
        Session& s = *data.session;
        std::vector<std::array<float, 9>> standing;
        for (const StartingGate& g : s.course.starting) {
            ASSERT_EQ(g.raise, 1);
            if (g.object >= 0) {
                const Statue& st = s.track.statues[size_t(g.object)];
                standing.push_back({});
                std::copy(&st.rotation[0][0], &st.rotation[0][0] + 9, standing.back().begin());
            }
        }
        ASSERT_FALSE(standing.empty()) << "the track's starting gates have models";
        net_race_set_clock(&s, late ? start + 20 * 128 : start - 128);
        data.ticks(100);
        size_t k = 0;
        for (const StartingGate& g : s.course.starting) {
            if (g.object < 0)
                continue;
            EXPECT_EQ(g.raise, late ? 0 : 1);
            const Statue& st = s.track.statues[size_t(g.object)];
            EXPECT_EQ(std::equal(&st.rotation[0][0], &st.rotation[0][0] + 9, standing[k++].begin()), !late);
        }
    }
}

// The gates fall at the start; the next race on the same track, which is
// kept loaded, lines up behind standing gates again.
TEST(Session, StartingGatesStandAgainInTheNextRaceOnTheSameTrack)
{
    BuiltData data;
    if (!data.ok)
        GTEST_SKIP() << "data set not built";
    Session& s = *data.session;
    ASSERT_TRUE(data.start({LINEUP_ROBOT}));
    ASSERT_FALSE(s.course.starting.empty());
    std::vector<std::array<float, 3>> standing;
    for (const StartingGate& g : s.course.starting) {
        EXPECT_EQ(g.raise, 1);
        const Statue& st = s.track.statues[size_t(g.object)];
        standing.push_back({st.rotation[1][0], st.rotation[1][1], st.rotation[1][2]});
    }
    data.ticks(s.race.timing.start_tick + 64);
    for (const StartingGate& g : s.course.starting)
        ASSERT_EQ(g.raise, 0) << "the gates should have fallen";

    ASSERT_TRUE(data.start({LINEUP_ROBOT}));
    for (size_t k = 0; k < s.course.starting.size(); k++) {
        const StartingGate& g = s.course.starting[k];
        EXPECT_EQ(g.raise, 1) << k;
        const Statue& st = s.track.statues[size_t(g.object)];
        for (int c = 0; c < 3; c++)
            EXPECT_FLOAT_EQ(st.rotation[1][c], standing[k][size_t(c)]) << k;
    }
}

TEST(Session, RaceSlotGivesOnlyTheFortySlots)
{
    auto s = std::make_unique<Session>();
    struct Case {
        int n;
        bool valid;
    } cases[] = {{-1, false}, {0, true}, {39, true}, {40, false}, {1 << 30, false}};
    for (const Case& c : cases)
        EXPECT_EQ(race_slot(s.get(), c.n), c.valid ? &s->riders[c.n] : nullptr) << c.n;
}

namespace {
std::vector<std::string> gear_labels(const char* prefix)
{
    std::vector<std::string> labels;
    for (const GearChoice& c : gear_catalogue_build(data_file_names(), prefix))
        labels.push_back(c.label);
    return labels;
}
std::vector<std::string> graphics_labels(const char* bike)
{
    return gear_labels(bike_graphics_prefix(bike).c_str());
}
}  // namespace

// What the player chose in the menus is what his bike wears in the race.
TEST(Session, ThePlayerRidesTheBikeNumberAndGearOfTheConfiguration)
{
    BuiltData data;
    if (!data.ok)
        GTEST_SKIP() << "data set not built";
    config_set_choice_labels("rider_texture", gear_labels("rider_body-"));
    config_set_choice_labels("head_texture", gear_labels("rider_head-"));
    config_set_choice_labels("wheel_texture", gear_labels("wheels-"));
    config_set_bike_graphics_source(graphics_labels);
    ASSERT_TRUE(config_set_bike("kx250f(2008)"));
    ASSERT_TRUE(config_set_choice("rider_texture", "alt2"));
    ASSERT_TRUE(config_set_choice("head_texture", "alt3"));
    ASSERT_TRUE(config_set_choice("bike_texture", "alt1"));
    ASSERT_TRUE(config_set_choice("wheel_texture", "alt1"));
    config_set_text("number", "7");
    data.session->settings.player = player_choice_from_config(data_file_names());
    config_set_bike_graphics_source(nullptr);

    ASSERT_TRUE(data.start({LINEUP_ROBOT, LINEUP_HUMAN}));
    const Bike* b = data.session->riders[1].bike;
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(bike_model_name(b), "kx250f(2008)");
    EXPECT_STREQ(bike_rider_number(b), "7");
    EXPECT_EQ(b->graphics.rider_body.texture, "@rider_body-alt2.png");
    EXPECT_EQ(b->graphics.rider_head.texture, "@rider_head-alt3.png");
    EXPECT_EQ(b->graphics.bike.texture, "@kx250f-alt1.png");
    EXPECT_EQ(b->graphics.wheels.texture, "@wheels-alt1.png");

    // A choice whose file has gone is the bike's own look.
    config_set_choice_labels("rider_texture", {"default", "gone"});
    ASSERT_TRUE(config_set_choice("rider_texture", "gone"));
    EXPECT_EQ(player_choice_from_config(data_file_names()).body, "");
}

TEST(Session, EveryRiderIsHeardWhileHisSlotHoldsHim)
{
    BuiltData data;
    if (!data.ok)
        GTEST_SKIP() << "data set not built";
    EnvGuard options("OBLO_OPTIONS", nullptr);
    options_reset();
    Audio* audio = audio_open_readback(nullptr, 44100, 735);
    ASSERT_NE(audio, nullptr);

    // Without audio the riders are silent.
    ASSERT_TRUE(data.start({LINEUP_ROBOT, LINEUP_ROBOT}));
    for (const Rider& r : data.session->riders)
        EXPECT_EQ(r.sound.voice, nullptr);

    data.session->audio = audio;
    ASSERT_TRUE(data.start({LINEUP_ROBOT_2STROKE, LINEUP_ROBOT_4STROKE, LINEUP_EMPTY, LINEUP_ROBOT}));
    const Rider* riders = data.session->riders;
    for (int j : {0, 1, 3}) {
        SCOPED_TRACE(j);
        ASSERT_NE(riders[j].bike, nullptr);
        ASSERT_TRUE(voice_playing(riders[j].sound.voice));
        // The pipe of the bike's graphics, or of its family.
        bool two_stroke = bike_two_stroke(riders[j].bike);
        PipeModel pipe = pipe_model_load(riders[j].bike->graphics.bike.texture, two_stroke, nullptr);
        EXPECT_EQ(riders[j].sound.model.pulse, two_stroke ? PULSE_TWO_STROKE : PULSE_FOUR_STROKE);
        EXPECT_TRUE(std::equal(std::begin(pipe.tap_offset), std::end(pipe.tap_offset),
                               std::begin(riders[j].sound.model.tap_offset)));
    }
    EXPECT_TRUE(bike_two_stroke(riders[0].bike));
    EXPECT_FALSE(bike_two_stroke(riders[1].bike));
    EXPECT_EQ(riders[2].sound.voice, nullptr);
    EXPECT_EQ(audio->voices.size(), 3u);

    // The next session frees the old voices before it makes its own; the
    // end of the session frees the rest.
    ASSERT_TRUE(data.start({LINEUP_ROBOT}));
    EXPECT_EQ(audio->voices.size(), 1u);
    session_end(data.session.get());
    EXPECT_TRUE(audio->voices.empty());
    data.session->audio = nullptr;
    audio_close(audio);
}
