// The engine sound: pulses, misfires and the firing rate, the synthesis
// schedule against the voice, and what the listener hears (volume, pan,
// Doppler) through the readback driver.
#include "sound/engine_sound.h"

#include "files/config.h"
#include "physics/bike.h"
#include "platform/audio.h"
#include "platform/options.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int RATE = 44100;
constexpr int BLOCK = 735;  // one frame at 60 frames a second

// The readback driver at the synthesis rate, one frame a block, with the
// default options; a physics world and an empty data folder (so the bikes
// use the built-in pipes).
struct SoundRig {
    EnvGuard options{"OBLO_OPTIONS", nullptr};
    std::string dir = test_scratch_dir("data");
    GameDataScope data{dir};
    Audio* audio = nullptr;
    std::vector<Bike*> bikes;

    SoundRig()
    {
        options_reset();
        audio = audio_open_readback(nullptr, RATE, BLOCK);
        physics_world_init();
        config_reset_defaults();
    }
    ~SoundRig()
    {
        for (Bike* b : bikes)
            bike_free(b);
        audio_close(audio);
    }
    Bike* bike(const char* model)
    {
        Bike* b = bike_create(model, int(bikes.size()), "1", nullptr, nullptr, nullptr, nullptr);
        bikes.push_back(b);
        return b;
    }
    // One frame: the sound updated, then a frame of output mixed. Returns
    // the frame's samples, left plus right, centred on 0.
    std::vector<float> frame(Bike* b, EngineSound* s, const SoundListener& l, double volume = 1)
    {
        engine_sound_update(b, s, l, volume);
        const uint8_t* out = audio_readback(audio);
        std::vector<float> x(BLOCK);
        for (int i = 0; i < BLOCK; i++)
            x[size_t(i)] = float(out[2 * i] + out[2 * i + 1] - 256);
        return x;
    }
};

void hold_engine(Bike* b, double rpm, double throttle)
{
    b->engine_speed = rpm / 9.549296585513721;
    bike_set_throttle(b, throttle);
}

void place(Bike* b, Vec3 p, Vec3 v)
{
    dBodySetPosition(bike_frame_body(b), p.x, p.y, p.z);
    dBodySetLinearVel(bike_frame_body(b), v.x, v.y, v.z);
}

// The fundamental frequency of a signal by autocorrelation: the lag with
// the strongest normalised correlation between 25 Hz and 400 Hz, refined
// between its neighbours.
double fundamental(const std::vector<float>& x)
{
    int lo = RATE / 400, hi = RATE / 25;
    int n = int(x.size()) - hi - 1;
    std::vector<double> energy(x.size() + 1, 0);  // running sums of squares
    for (size_t i = 0; i < x.size(); i++)
        energy[i + 1] = energy[i] + double(x[i]) * x[i];
    std::vector<double> c(size_t(hi + 2), 0);
    int best = lo;
    for (int lag = lo - 1; lag <= hi + 1; lag++) {
        double sum = 0;
        for (int i = 0; i < n; i++)
            sum += double(x[size_t(i)]) * x[size_t(i + lag)];
        double e0 = energy[size_t(n)], e1 = energy[size_t(n + lag)] - energy[size_t(lag)];
        c[size_t(lag)] = e0 > 0 && e1 > 0 ? sum / std::sqrt(e0 * e1) : 0;
        if (lag >= lo && lag <= hi && c[size_t(lag)] > c[size_t(best)])
            best = lag;
    }
    double a = c[size_t(best - 1)], b = c[size_t(best)], d = c[size_t(best + 1)];
    double shift = (a - 2 * b + d) != 0 ? 0.5 * (a - d) / (a - 2 * b + d) : 0;
    return RATE / (best + shift);
}

// Frames of output appended one after another.
void append(std::vector<float>* all, const std::vector<float>& x) { all->insert(all->end(), x.begin(), x.end()); }

// A sound on no voice, for the pulse preparation alone.
EngineSound pulse_only(bool two_stroke)
{
    EngineSound s;
    s.model = pipe_model_default(two_stroke);
    return s;
}

}  // namespace

TEST(EngineSound, PulsesFollowTheEngine)
{
    struct Case {
        const char* what;
        bool two_stroke;
        EngineDrive drive;
        double rate_lo, rate_hi;   // Hz every pulse fires at
        double misfire_lo, misfire_hi;  // share of pulses that misfire
        float amplitude;
    } cases[] = {
        {"stopped engine fires at 20 Hz", false, {0, 0, 0}, 20, 20, 0.3, 0.7, 0.5f},
        {"negative speed fires at 20 Hz", true, {-3000, 0.5, 0}, 20, 20, 0.3, 0.7, 0.875f},
        {"four-stroke at 6000 rpm, full throttle", false, {6000, 1, 9}, 50, 50 * 33 / 32.0, 0, 0, 1.0f},
        {"two-stroke at 6000 rpm, full throttle", true, {6000, 1, 9}, 100, 100 * 33 / 32.0, 0, 0, 1.0f},
        {"four-stroke braking at -2.5", false, {9000, 0, -2.5}, 75, 75 * 33 / 32.0, 1, 1, 0.5f},
        {"two-stroke braking harder", true, {9000, 0, -8}, 150, 150 * 33 / 32.0, 1, 1, 0.75f},
        {"four-stroke at no torque", false, {3000, 0.2, 0}, 25, 25 * 33 / 32.0, 0.4, 0.6, 0.6f},
        {"broken engine reads as stopped", false, {NAN, NAN, NAN}, 20, 20, 0, 0, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineSound s = pulse_only(c.two_stroke);
        int misfires = 0;
        const int pulses = 2000;
        for (int i = 0; i < pulses; i++) {
            engine_sound_next_pulse(&s, c.drive);
            misfires += s.misfire;
            ASSERT_GE(s.firing_rate, c.rate_lo - 1e-3);
            ASSERT_LE(s.firing_rate, c.rate_hi + 1e-3);
        }
        EXPECT_FLOAT_EQ(s.amplitude, c.amplitude);
        EXPECT_GE(misfires, c.misfire_lo * pulses);
        EXPECT_LE(misfires, c.misfire_hi * pulses);
        EXPECT_EQ(s.pulse_count, uint32_t(pulses));
    }
}

TEST(EngineSound, MisfiresPlayAtAQuarterOfTheAmplitude)
{
    SoundRig rig;
    ASSERT_TRUE(rig.audio);
    Bike* b = rig.bike("cr125");
    const float* table = pulse_table(PULSE_TWO_STROKE);
    float table_peak = 0;
    for (int i = 0; i < PULSE_TABLE_SIZE; i++)
        table_peak = std::max(table_peak, std::fabs(table[i]));
    for (double torque : {-3.5, 10.0}) {
        SCOPED_TRACE(torque);
        EngineSound s;
        ASSERT_TRUE(engine_sound_create(&s, rig.audio, b, nullptr));
        std::fill(std::begin(s.model.tap_gain), std::end(s.model.tap_gain), 0.0f);  // the pulses alone
        EngineDrive drive{8000, 1, torque};
        engine_sound_synthesise(&s, drive);  // the first, silent pulse and a few more
        float peak = 0;
        for (float v : s.ring)
            peak = std::max(peak, std::fabs(v));
        if (torque < 0) {
            EXPECT_LE(peak, 0.25f * table_peak + 1e-6f);
            EXPECT_GT(peak, 0.2f * table_peak);
        } else {
            EXPECT_NEAR(peak, table_peak, 0.05f * table_peak);
        }
        engine_sound_free(&s);
    }
}

TEST(EngineSound, VolumePanAndDopplerFromTheListener)
{
    const double c = 1140.63;
    SoundListener ear;
    ear.right = vec3(1, 0, 0);
    struct Case {
        const char* what;
        Vec3 bike, bike_velocity, ear_velocity;
        double volume;
        int rate, level, pan;
    } cases[] = {
        {"49 ft away: half volume", {0, 0, 49}, {0, 0, 0}, {0, 0, 0}, 1, 44100, 16383, 0},
        {"within a foot: full volume", {0, 0.5, 0.5}, {0, 0, 0}, {0, 0, 0}, 1, 44100, 32767, 0},
        {"on the listener: no pan, no shift", {0, 0, 0}, {50, 0, 0}, {0, 0, 0}, 1, 44100, 32767, 0},
        {"to the right", {20, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1, 44100, int(32767 / (19 / 48.0 + 1)), 32767},
        {"to the left, half the master volume", {-1, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.5, 44100, 16383, -32767},
        {"paused", {3, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, 44100, 0, 32767},
        {"approaching at 60 ft/s", {0, 0, -100}, {0, 0, 60}, {0, 0, 0}, 1, int(44100 / (1 - 60 / c)),
         int(32767 / (99 / 48.0 + 1)), 0},
        {"leaving at 60 ft/s", {0, 0, 100}, {0, 0, 60}, {0, 0, 0}, 1, int(44100 / (1 + 60 / c)),
         int(32767 / (99 / 48.0 + 1)), 0},
        {"listener chasing it", {0, 0, 100}, {0, 0, 60}, {0, 0, 60}, 1, 44100, int(32767 / (99 / 48.0 + 1)), 0},
        {"coming on faster than sound", {0, 0, -100}, {0, 0, 1100}, {0, 0, 0}, 1, 5512,
         int(32767 / (99 / 48.0 + 1)), 0},
        {"listener fleeing faster than sound", {0, 0, -100}, {0, 0, 0}, {0, 0, 2000}, 1, 100,
         int(32767 / (99 / 48.0 + 1)), 0},
        {"broken bike", {NAN, 0, 0}, {0, NAN, 0}, {0, 0, 0}, 1, 44100, 32767, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ear.velocity = k.ear_velocity;
        VoiceMix m = engine_sound_mix(k.bike, k.bike_velocity, ear, k.volume);
        EXPECT_NEAR(m.rate, k.rate, 1);
        EXPECT_NEAR(m.volume, k.level, 1);
        EXPECT_NEAR(m.pan, k.pan, 1);
    }
}

TEST(EngineSound, VoiceLifeAndTheSynthesisLead)
{
    SoundRig rig;
    ASSERT_TRUE(rig.audio);
    Bike* b = rig.bike("crf250(2009)");
    EngineSound none;
    EXPECT_FALSE(engine_sound_create(&none, nullptr, b, nullptr));
    EXPECT_EQ(none.voice, nullptr);
    engine_sound_update(b, &none, SoundListener(), 1);  // no audio: nothing happens

    EngineSound s;
    ASSERT_TRUE(engine_sound_create(&s, rig.audio, b, nullptr));
    EXPECT_TRUE(voice_playing(s.voice));
    EXPECT_EQ(s.model.pulse, PULSE_FOUR_STROKE);
    hold_engine(b, 5000, 0.5);
    // The first updates catch up 8820 samples at a time, from 11025
    // samples in to 0.1 s ahead of playback; then each keeps that lead.
    EngineDrive drive = engine_sound_drive(b);
    EXPECT_EQ(engine_sound_synthesise(&s, drive), 8820);
    EXPECT_EQ(engine_sound_synthesise(&s, drive), 8820);
    EXPECT_EQ(engine_sound_synthesise(&s, drive), (4410 - 11025 - 2 * 8820 + 3 * 32768) % 32768);
    EXPECT_EQ(engine_sound_synthesise(&s, drive), 0);
    for (int f = 0; f < 200; f++) {
        audio_readback(rig.audio);
        EXPECT_EQ(engine_sound_synthesise(&s, drive), BLOCK);
        EXPECT_EQ((s.write_position - voice_position(s.voice) + 32768) % 32768, 4410);
    }

    // Paused, the engine goes silent but the synthesis keeps its lead.
    SoundListener ear;
    ear.position = vec3(0, 0, 0);
    place(b, vec3(2, 0, 0), vec3(0, 0, 0));
    std::vector<float> heard = rig.frame(b, &s, ear, 1);
    heard = rig.frame(b, &s, ear, 1);
    EXPECT_GT(*std::max_element(heard.begin(), heard.end()), 0);
    for (int f = 0; f < 3; f++)
        heard = rig.frame(b, &s, ear, 0);
    EXPECT_EQ(*std::max_element(heard.begin(), heard.end()), 0);
    EXPECT_EQ(*std::min_element(heard.begin(), heard.end()), 0);
    // (a frame has played since the last update)
    EXPECT_EQ((s.write_position - voice_position(s.voice) + 32768) % 32768, 4410 - BLOCK);
    // A demo rider without data this tick is silent as well.
    s.gain = 0;
    heard = rig.frame(b, &s, ear, 1);
    heard = rig.frame(b, &s, ear, 1);
    EXPECT_EQ(*std::max_element(heard.begin(), heard.end()), 0);

    engine_sound_free(&s);
    EXPECT_EQ(s.voice, nullptr);
    EXPECT_TRUE(s.ring.empty());
}

TEST(EngineSound, HeardPitchIsTheFiringRate)
{
    SoundRig rig;
    ASSERT_TRUE(rig.audio);
    struct Case {
        const char* bike;
        double rpm, firings_per_rev;
    } cases[] = {
        {"crf250(2009)", 4000, 0.5},
        {"crf250(2009)", 9000, 0.5},
        {"kx125", 7000, 1.0},
    };
    SoundListener ear;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bike + std::to_string(int(c.rpm)));
        Bike* b = rig.bike(c.bike);
        EngineSound s;
        ASSERT_TRUE(engine_sound_create(&s, rig.audio, b, nullptr));
        hold_engine(b, c.rpm, 1);
        place(b, vec3(0, 0, -10), vec3(0, 0, 0));
        std::vector<float> heard;
        for (int f = 0; f < 60; f++) {
            std::vector<float> x = rig.frame(b, &s, ear);
            if (f >= 20)
                append(&heard, x);
        }
        // The pulses come at the firing rate, 1/64 faster on average.
        double rate = c.rpm / 60 * c.firings_per_rev * (1 + 1 / 64.0);
        EXPECT_NEAR(fundamental(heard), rate, 0.05 * rate);
        engine_sound_free(&s);
    }
}

TEST(EngineSound, DopplerPassAtSixtyFeetASecond)
{
    SoundRig rig;
    ASSERT_TRUE(rig.audio);
    Bike* b = rig.bike("crf250(2009)");
    EngineSound s;
    ASSERT_TRUE(engine_sound_create(&s, rig.audio, b, nullptr));
    hold_engine(b, 9000, 1);
    SoundListener ear;
    ear.position = vec3(0, 3, 8);  // 8 ft beside the bike's line
    // The bike rides along x through x = 0 at 60 ft/s; the sound is heard
    // from 80 ft before the listener to 80 ft past it.
    std::vector<float> approaching, leaving;
    double factor_in = 0, factor_out = 0;
    int frames_in = 0, frames_out = 0;
    for (int f = 0; f < 200; f++) {
        double x = -100 + f;  // 1 ft a frame at 60 frames a second
        place(b, vec3(x, 3, 0), vec3(60, 0, 0));
        std::vector<float> heard = rig.frame(b, &s, ear);
        double cosine = -x / std::hypot(x, 8.0);
        double factor = 1 / (1 - 60 * cosine / 1140.63);
        if (x >= -80 && x < -30) {
            append(&approaching, heard);
            factor_in += factor;
            frames_in++;
        } else if (x >= 30 && x < 80) {
            append(&leaving, heard);
            factor_out += factor;
            frames_out++;
        }
    }
    factor_in /= frames_in;
    factor_out /= frames_out;
    double rate = 9000 / 120.0 * (1 + 1 / 64.0);
    double up = fundamental(approaching), down = fundamental(leaving);
    EXPECT_NEAR(up, rate * factor_in, 0.05 * rate * factor_in);
    EXPECT_NEAR(down, rate * factor_out, 0.05 * rate * factor_out);
    // The shift itself, about 11 % between the two, is heard to within a
    // tenth of it.
    EXPECT_NEAR(up / down, factor_in / factor_out, 0.1 * (factor_in / factor_out - 1));
    engine_sound_free(&s);
}
