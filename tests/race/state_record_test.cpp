// The rider state record: a live bike encoded and put on another bike, the
// drive byte both ways, crashes, velocities from the span, version 4,
// interpolation and the per-slot history ring.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "physics/body_math.h"
#include "physics/ride_fixture.h"
#include "physics/rider.h"
#include "race/state_record.h"

namespace {

using Record = std::array<uint8_t, STATE_RECORD_SIZE>;

// A bumpy 200 ft square whose lowest point is at height 9.
void bumpy_ground(HeightField* hf)
{
    ride_ground(hf, 100, 2, [](double x, double z) { return 10 + 0.6 * std::sin(x / 7) + 0.4 * std::cos(z / 5); });
    hf->min_height = 9;
}

// A second bike, posed only from records, as a playback rider is.
struct Shown {
    Bike* bike;
    explicit Shown(const char* model = "crf250(2009)")
    {
        bike = bike_create(model, 1, "8", nullptr, nullptr, nullptr, nullptr);
        bike_freeze(bike);
    }
    ~Shown() { bike_free(bike); }
};

Vec3 pos(dBodyID b) { return ode_vec(dBodyGetPosition(b)); }

// The angle between two bodies' orientations.
double turn_between(dBodyID a, dBodyID b)
{
    const dReal* qa = dBodyGetQuaternion(a);
    const dReal* qb = dBodyGetQuaternion(b);
    double dot = 0;
    for (int k = 0; k < 4; k++)
        dot += qa[k] * qb[k];
    return 2 * std::acos(std::fmin(1.0, std::fabs(dot)));
}

Record encode(const Bike* b, const StateBounds& bounds)
{
    Record r{};
    state_encode(b, bounds, r.data());
    return r;
}

uint32_t field(const Record& r, int at, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; i++)
        v |= uint32_t(r[size_t(at + i)]) << (8 * i);
    return v;
}

}  // namespace

TEST(StateRecord, SizesByVersion)
{
    EXPECT_EQ(state_record_size(4), 26);
    EXPECT_EQ(state_record_size(5), 39);
    EXPECT_EQ(state_record_size(3), 0);
    EXPECT_EQ(state_record_size(6), 0);
}

// A bike ridden through turns over bumps, encoded and put on a second bike:
// every one of the seven bodies stands where the ridden one stands, within
// what the quantisation allows, and the drive state comes across.
TEST(StateRecord, RiddenBikeIsPosedOnAnotherWithinQuantisation)
{
    Ride ride;
    bumpy_ground(&ride.ground);
    ASSERT_TRUE(ride.start(100, 150));
    ride.stability(60);
    bike_set_throttle(ride.bike, 0.7);
    bike_set_steer(ride.bike, 0.35);
    ride.run(2.5);
    bike_set_sit_dab(ride.bike, 1);
    ride.step();
    ASSERT_GT(ride.speed(), 5);
    ASSERT_EQ(ride.bike->crash_timer, 0);
    // The pose is not the build pose: steered, suspension and wheels moved.
    ASSERT_GT(std::fabs(dJointGetHingeAngle(ride.bike->joint[JOINT_STEERING_HEAD])), 0.01);

    StateBounds bounds = state_bounds(&ride.ground);
    Record r = encode(ride.bike, bounds);
    Shown shown;
    state_apply(shown.bike, bounds, r.data(), 5, 1, 0);
    for (int i = 0; i < BIKE_BODY_COUNT; i++) {
        SCOPED_TRACE(i);
        EXPECT_LT(vec3_length(pos(ride.bike->body[i]) - pos(shown.bike->body[i])), 0.05);
        EXPECT_LT(turn_between(ride.bike->body[i], shown.bike->body[i]), 0.04);
    }
    EXPECT_EQ(shown.bike->gear, ride.bike->gear);
    EXPECT_NEAR(shown.bike->controls.throttle, 0.7, 1.0 / 15);
    EXPECT_NEAR(shown.bike->engine_speed, ride.bike->engine_speed, 0.06);
    EXPECT_EQ(shown.bike->foot_dab > 0, ride.bike->foot_dab > 0);

    // Encoded again, the posed bike gives the same record, give or take one
    // step of a field where a reading falls on a step's edge.
    Record again = encode(shown.bike, bounds);
    const int fields[][2] = {{0, 3}, {3, 3}, {6, 3}, {9, 2}, {11, 2}, {13, 2}, {15, 2}, {17, 1}, {18, 1}, {19, 1},
                             {20, 2}, {22, 2}, {24, 2}, {26, 2}, {28, 2}, {30, 2}, {32, 2}, {34, 1}, {35, 1}, {36, 1},
                             {37, 2}};
    for (const auto& f : fields)
        EXPECT_LE(std::abs(int(field(again, f[0], f[1])) - int(field(r, f[0], f[1]))), 1) << "offset " << f[0];
}

// Out-of-range values are stored at the nearest end of their range.
TEST(StateRecord, ValuesOutsideTheirRangesAreStoredAtTheEdge)
{
    Ride ride;
    bumpy_ground(&ride.ground);
    ASSERT_TRUE(ride.start(100, 100));
    StateBounds bounds = state_bounds(&ride.ground);

    // West of and below the terrain, then beyond its far corner.
    bike_translate(ride.bike, -400, -200, 50);
    Record r = encode(ride.bike, bounds);
    EXPECT_EQ(field(r, 0, 3), 0u);
    EXPECT_EQ(field(r, 3, 3), 0u);
    EXPECT_GT(field(r, 6, 3), 0u);
    bike_translate(ride.bike, 1000, 1000, 1000);
    r = encode(ride.bike, bounds);
    EXPECT_EQ(field(r, 0, 3), 0xffffffu);
    EXPECT_EQ(field(r, 3, 3), 0xffffffu);
    EXPECT_EQ(field(r, 6, 3), 0xffffffu);

    // A rider 20 ft above and 3 ft left of his frame: y clamped, x kept.
    const dReal* f = dBodyGetPosition(ride.bike->body[BODY_FRAME]);
    dBodySetPosition(ride.bike->body[BODY_RIDER], f[0] - 3, f[1] + 20, f[2]);
    // The steering turned 60 degrees, past its 45.
    dMatrix3 rot;
    dRFromAxisAndAngle(rot, 0, 1, 0, M_PI / 3);
    dBodySetRotation(ride.bike->body[BODY_FORK_UPPER], rot);
    r = encode(ride.bike, bounds);
    EXPECT_EQ(field(r, 20, 2), uint32_t((13.0 / 32) * 65535));
    EXPECT_EQ(field(r, 22, 2), 65535u);
    EXPECT_EQ(r[17], 255);
    ride.bike->engine_speed = 5000;  // past 32768 rpm
    ride.bike->controls.throttle = 2;
    EXPECT_EQ(field(encode(ride.bike, bounds), 37, 2), 65535u);
    EXPECT_EQ(encode(ride.bike, bounds)[36] >> 4, 15);
}

TEST(StateRecord, DriveByteCarriesGearFootThrottleAndCrashStage)
{
    Ride ride;
    bumpy_ground(&ride.ground);
    ASSERT_TRUE(ride.start(100, 100));
    StateBounds bounds = state_bounds(&ride.ground);
    struct Case {
        int gear;
        double dab, throttle, crash_timer;
        int byte;
    } cases[] = {
        {2, 0, 0.5, 0, 2 | 7 << 4},           // 7.5 truncated
        {0, 0.3, 1, 0, 0 | 8 | 15 << 4},      // a foot down
        {5, 0, 0.99, 0, 5 | 14 << 4},
        {3, 1, 0.5, 1, 7 | 0 << 4},           // crashed: gear and foot give way to the mark
        {3, 0, 0.5, 100, 7 | 11 << 4},        // (1500 - 15) div 127
        {3, 0, 0.5, 512, 7 | 15 << 4},        // stage capped at 15
    };
    for (const Case& c : cases) {
        ride.bike->gear = c.gear;
        ride.bike->foot_dab = c.dab;
        ride.bike->controls.throttle = c.throttle;
        ride.bike->crash_timer = c.crash_timer;
        EXPECT_EQ(encode(ride.bike, bounds)[36], c.byte) << c.gear << " " << c.crash_timer;
    }
}

// Gears the bike lacks are read as the highest it has; the throttle comes
// from the high nibble.
TEST(StateRecord, DecodedGearIsOneTheBikeHas)
{
    Ride ride;
    bumpy_ground(&ride.ground);
    ASSERT_TRUE(ride.start(100, 100));
    StateBounds bounds = state_bounds(&ride.ground);
    Record r = encode(ride.bike, bounds);
    struct Case {
        const char* model;
        int stored, decoded;
    } cases[] = {
        {"crf250(2009)", 6, 4},  // five speeds: the sixth ratio is not positive
        {"crf250(2009)", 5, 4},
        {"crf250(2009)", 3, 3},
        {"yz125", 6, 5},  // six speeds
    };
    for (const Case& c : cases) {
        Shown shown(c.model);
        r[36] = uint8_t(c.stored | 15 << 4);
        state_apply(shown.bike, bounds, r.data(), 5, 1, 0);
        EXPECT_EQ(shown.bike->gear, c.decoded) << c.model << " " << c.stored;
        EXPECT_DOUBLE_EQ(shown.bike->controls.throttle, 1.0);
    }
}

// A crash mark throws the rider of a riding bike off once; the next record
// without it seats him again, where the record puts him.
TEST(StateRecord, CrashRecordsDetachTheRiderOnceAndTheNextRideRecordRemountsHim)
{
    Ride ride;
    bumpy_ground(&ride.ground);
    ASSERT_TRUE(ride.start(100, 100));
    StateBounds bounds = state_bounds(&ride.ground);
    Record riding = encode(ride.bike, bounds);
    Record crashed = riding;
    crashed[36] = uint8_t(7 | 15 << 4);

    Shown shown;
    dJointID mount = shown.bike->joint[JOINT_RIDER_MOUNT];
    state_apply(shown.bike, bounds, riding.data(), 5, 1, 0);
    ASSERT_NE(dJointGetBody(mount, 0), nullptr);

    state_apply(shown.bike, bounds, crashed.data(), 5, 1, 0);
    EXPECT_EQ(dJointGetBody(mount, 0), nullptr);
    EXPECT_EQ(shown.bike->crash_timer, 128);
    EXPECT_EQ(shown.bike->controls.throttle, 0);
    Vec3 feet[2];
    rider_foot_positions(shown.bike, feet, nullptr);
    EXPECT_LT(vec3_length(shown.bike->foot_position[0] - feet[0]), 3.0);  // placed by the throw

    // A second crash record does not throw him again.
    shown.bike->foot_position[0] = vec3(1, 2, 3);
    state_apply(shown.bike, bounds, crashed.data(), 5, 1, 0);
    EXPECT_EQ(shown.bike->foot_position[0].y, 2);

    // Riding again: mounted, with the rider body where the record says, not
    // moved to the seat.
    Record back = riding;
    back[22] = 0x00, back[23] = 0x90;  // rider 2 ft higher than the seat
    state_apply(shown.bike, bounds, back.data(), 5, 1, 0);
    EXPECT_EQ(shown.bike->crash_timer, 0);
    EXPECT_EQ(dJointGetBody(mount, 0), shown.bike->body[BODY_RIDER]);
    EXPECT_EQ(dJointGetBody(mount, 1), shown.bike->body[BODY_FRAME]);
    double rise = pos(shown.bike->body[BODY_RIDER]).y - pos(shown.bike->body[BODY_FRAME]).y;
    EXPECT_NEAR(rise, 0x9000 / 65535.0 * 32 - 16, 0.001);
}

// Velocities carry a body from its pose at the previous record to this one
// over the span; without a clock none are given.
TEST(StateRecord, VelocitiesComeFromThePoseChangeOverTheSpan)
{
    Ride ride;
    bumpy_ground(&ride.ground);
    ASSERT_TRUE(ride.start(100, 100));
    StateBounds bounds = state_bounds(&ride.ground);
    Record a = encode(ride.bike, bounds);
    // One foot east and a tenth of a radian to the left, in second gear.
    Vec3 start = pos(ride.bike->body[BODY_FRAME]);
    bike_orient(ride.bike, 0, 1, 0, 0.1);
    Vec3 back = start - pos(ride.bike->body[BODY_FRAME]) + vec3(1, 0, 0);
    bike_translate(ride.bike, back.x, back.y, back.z);
    ride.bike->gear = 1;
    Record b = encode(ride.bike, bounds);

    for (int span : {1, 2}) {
        Shown shown;
        state_apply(shown.bike, bounds, a.data(), 5, 1, 0);
        Vec3 before = pos(shown.bike->body[BODY_FRAME]);
        state_apply(shown.bike, bounds, b.data(), 5, span, 50);
        Vec3 moved = pos(shown.bike->body[BODY_FRAME]) - before;
        Vec3 v = ode_vec(dBodyGetLinearVel(shown.bike->body[BODY_FRAME]));
        Vec3 w = ode_vec(dBodyGetAngularVel(shown.bike->body[BODY_FRAME]));
        EXPECT_LT(vec3_length(v - moved * (128.0 / span)), 0.01 * 128) << span;
        EXPECT_NEAR(w.y, 0.1 * 128 / span, 0.5) << span;
        EXPECT_NEAR(w.x, 0, 0.5);
        EXPECT_EQ(shown.bike->gear, 1);
    }
    Shown still;
    state_apply(still.bike, bounds, a.data(), 5, 1, 0);
    state_apply(still.bike, bounds, b.data(), 5, 0, 50);  // no span
    EXPECT_EQ(vec3_length(ode_vec(dBodyGetLinearVel(still.bike->body[BODY_FRAME]))), 0);
    state_apply(still.bike, bounds, a.data(), 5, 1, 0);  // span but no clock
    EXPECT_EQ(vec3_length(ode_vec(dBodyGetLinearVel(still.bike->body[BODY_FRAME]))), 0);
}

// Version 4 keeps the first 20 bytes, puts the rider on the seat moved
// along the lean axis with the frame's rotation, and reads the wheels, the
// drive byte and the engine from offsets 21 to 25.
TEST(StateRecord, VersionFourPlacesTheRiderAlongTheLeanAxis)
{
    Ride ride;
    bumpy_ground(&ride.ground);
    ASSERT_TRUE(ride.start(100, 100));
    StateBounds bounds = state_bounds(&ride.ground);
    ride.bike->gear = 2;
    ride.bike->engine_speed = 600;
    Record v5 = encode(ride.bike, bounds);
    uint8_t v4[STATE_RECORD_V4_SIZE];
    std::memcpy(v4, v5.data(), 20);
    v4[20] = 255;  // lean maximum: 0.5 ft along (0, 1, 1) / sqrt 2
    v4[21] = v5[34];
    v4[22] = v5[35];
    v4[23] = v5[36];
    v4[24] = v5[37];
    v4[25] = v5[38];

    Shown shown;
    state_apply(shown.bike, bounds, v4, 4, 1, 0);
    const BikeModel& m = shown.bike->model;
    Vec3 seat_offset = vec3(m.rider_body.x - m.frame_centre.x, m.rider_body.y - m.frame_centre.y + 0.5 / std::sqrt(2),
                            m.rider_body.z - m.frame_centre.z + 0.5 / std::sqrt(2));
    dBodyID frame = shown.bike->body[BODY_FRAME];
    EXPECT_LT(vec3_length(pos(shown.bike->body[BODY_RIDER]) - body_world_point(frame, seat_offset)), 1e-6);
    EXPECT_LT(turn_between(shown.bike->body[BODY_RIDER], frame), 1e-6);
    EXPECT_LT(vec3_length(pos(frame) - pos(ride.bike->body[BODY_FRAME])), 0.01);
    EXPECT_EQ(shown.bike->gear, 2);
    EXPECT_NEAR(shown.bike->engine_speed, 600, 0.1);
}

TEST(StateRecord, InterpolationBlendsEachFieldItsOwnWay)
{
    Record a{}, b{};
    a[0] = 0, b[0] = 200;                     // position x, lowest byte
    a[17] = 100, b[17] = 200;                 // steering
    a[36] = 0x32, b[36] = 0xa6;               // drive: high nibble from a
    for (int at : {9, 26}) {                  // the same rotation both ways round
        for (int k = 0; k < 4; k++) {
            double q = k == 0 ? 0.6 : k == 2 ? 0.8 : 0;
            uint16_t qa = uint16_t((q + 1) / 2 * 65535), qb = uint16_t((1 - q) / 2 * 65535);
            a[size_t(at + 2 * k)] = uint8_t(qa), a[size_t(at + 2 * k + 1)] = uint8_t(qa >> 8);
            b[size_t(at + 2 * k)] = uint8_t(qb), b[size_t(at + 2 * k + 1)] = uint8_t(qb >> 8);
        }
    }
    Record out{};
    state_interpolate(out.data(), a.data(), b.data(), 0.5);
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[17], 150);
    EXPECT_EQ(out[36], 0x34);  // 2 + 0.5 * (6 - 2)
    // Not the zero rotation halfway between q and -q, but that rotation.
    EXPECT_NEAR(field(out, 9, 2) / 65535.0 * 2 - 1, -0.6, 1e-3);
    EXPECT_NEAR(field(out, 13, 2) / 65535.0 * 2 - 1, -0.8, 1e-3);

    // Wheels step the short way forward, through the 0/255 boundary.
    struct Case {
        int from, to;
        double t;
        int expect;
    } wheels[] = {
        {250, 5, 0.5, 255},   // 10 steps forward across the boundary
        {250, 5, 0.8, 3},
        {10, 5, 0.5, 7},      // a small step back stays back
        {0, 240, 0.5, 247},   // 240 forward is more than 7/8 of a turn: 15 back
        {20, 200, 0.5, 110},  // 180 forward
    };
    for (const Case& c : wheels) {
        a[34] = uint8_t(c.from), b[34] = uint8_t(c.to);
        state_interpolate(out.data(), a.data(), b.data(), c.t);
        EXPECT_EQ(out[34], c.expect) << c.from << " -> " << c.to << " at " << c.t;
    }
}

namespace {

Record marked(int v)
{
    Record r{};
    r[0] = uint8_t(v);
    r[1] = uint8_t(v >> 8);
    return r;
}

int mark_at(const StateHistory& h, int tick)
{
    Record out{};
    std::memset(out.data(), 0xee, out.size());
    state_at_tick(&h, tick, nullptr, StateBounds{}, out.data());
    return int(field(out, 0, 2));
}

}  // namespace

TEST(StateRecord, HistoryGivesTheStateAtATick)
{
    StateHistory h;
    EXPECT_EQ(mark_at(h, 50), 0);  // nothing known and no rider: zeros

    state_history_append(&h, 10, marked(1000).data());
    state_history_append(&h, 20, marked(2000).data());
    state_history_append(&h, 20, marked(9999).data());  // same tick: dropped
    state_history_append(&h, 40, marked(4000).data());
    struct Case {
        int tick, mark;
    } cases[] = {
        {15, 1500},  // between two states
        {20, 2000},
        {30, 3000},
        {10, 1000},  // at or before the oldest: the oldest
        {3, 1000},
        {40, 4000},
        {90, 4000},  // past the newest: the newest holds
    };
    for (const Case& c : cases)
        EXPECT_EQ(mark_at(h, c.tick), c.mark) << c.tick;

    // A full ring: 300 states, 2 ticks apart. Ticks before the 128 it
    // still holds find nothing below them.
    StateHistory full;
    for (int k = 0; k < 300; k++)
        state_history_append(&full, 2 * k, marked(10 * k).data());
    EXPECT_EQ(mark_at(full, 2 * 250 + 1), 2505);
    EXPECT_EQ(mark_at(full, 1000), 2990);
    EXPECT_EQ(mark_at(full, 2 * 172 + 1), 1725);  // the oldest held is 172
    EXPECT_EQ(mark_at(full, 2 * 172), 0);
}

// With no usable entry the live rider is encoded.
TEST(StateRecord, EmptyHistoryFallsBackToTheLiveRider)
{
    Ride ride;
    bumpy_ground(&ride.ground);
    ASSERT_TRUE(ride.start(100, 100));
    StateBounds bounds = state_bounds(&ride.ground);
    StateHistory h;
    Record out{};
    state_at_tick(&h, 500, ride.bike, bounds, out.data());
    EXPECT_EQ(out, encode(ride.bike, bounds));
}
