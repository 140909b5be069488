/*
 * Turns a bike's engine into unsigned 8-bit samples for one looping mixer voice.
 * engine_sound_update reads rpm, throttle and torque, then engine_sound_synthesise fills the ring
 * from the write position up to SOUND_LEAD past the voice's play position. Each time the phase
 * wraps, engine_sound_next_pulse picks the next pulse's amplitude, misfire and firing rate. Every
 * new sample is the pulse table value plus earlier ring samples weighted at the pipe model's taps,
 * so the ring is both the output and the exhaust's echo memory. engine_sound_create must run
 * first, since synthesis does nothing without a voice and a full-size ring.
 */
#include "sound/engine_sound.h"

#include "physics/bike.h"
#include "physics/powertrain.h"
#include "platform/audio.h"

#include <cmath>

namespace {

// Wrapping an index with & RING_MASK equals a modulo only while SOUND_RING_SIZE is a power of two.
constexpr int RING_MASK = SOUND_RING_SIZE - 1;
// With a 24-bit phase, phase >> 14 keeps its top 10 bits to index the pulse table.
constexpr int PHASE_ONE = 1 << 24;        // one whole pulse
constexpr float MISFIRE_AMPLITUDE = 0.25f;  // a misfiring pulse is at most this loud
constexpr float RING_LIMIT = 16;
constexpr double CLOSE_SQ = 1.0 / 1024;   // ft²: nearer than this the listener is on the bike

// x limited to lo..hi; fallback when x is not a number.
double limit(double x, double lo, double hi, double fallback)
{
    if (std::isnan(x))
        return fallback;
    return x < lo ? lo : x > hi ? hi : x;
}

// The next of the sound's random numbers, 15 bits.
uint32_t next_random(EngineSound* s)
{
    // A 32-bit xorshift; a zero state would stay zero forever, which is why create never leaves it
    // at 0.
    uint32_t x = s->random;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s->random = x;
    // The top 15 bits, 0..32767.
    return x >> 17;
}

int phase_step_for(double rate)
{
    // The fraction of a pulse covered per sample. At 44100 samples per second, a 100 Hz rate gives
    // 38044, so a pulse spans about 441 samples.
    return int(std::lround(rate / SOUND_SYNTH_RATE * PHASE_ONE));
}

// The 8-bit sample for a ring value: 127 + 127 x, rounded, within 0..255.
uint8_t sample_byte(float v)
{
    // Values past ±1 clip, and the ring holds up to ±16. For example, 0.5 gives 190.5, which
    // rounds to 191.
    float b = v * 127 + 127;
    b = b < 0 ? 0 : b > 255 ? 255 : b;
    return uint8_t(int(b + 0.5f));
}

}  // namespace

bool engine_sound_create(EngineSound* s, Audio* audio, const Bike* bike, const char* pipe_name)
{
    *s = EngineSound();
    // The sound is reset first, so an early false return leaves it voiceless and ignored by
    // update.
    if (!audio || !bike)
        return false;
    // 128 is the midpoint of unsigned 8-bit audio, so the loop starts silent.
    std::vector<uint8_t> silence(SOUND_RING_SIZE, 128);
    s->voice = sound_create(audio, SOUND_RING_SIZE, silence.data(), 0);
    if (!s->voice)
        return false;
    voice_set_loop(s->voice, true);
    // Kept silent until the first update sets the mix.
    voice_set_volume(s->voice, 0);
    voice_play(s->voice);
    s->ring.assign(SOUND_RING_SIZE, 0.0f);
    bool two_stroke = bike_two_stroke(bike);
    const char* texture = pipe_name && *pipe_name ? pipe_name : bike->model.bike_texture;
    s->model = pipe_model_load(texture ? texture : "", two_stroke, nullptr);
    s->phase_step = phase_step_for(s->firing_rate);
    // Each slot gets its own random sequence.
    s->random = 0x9e3779b9u ^ (uint32_t(bike->slot) * 2654435761u);
    if (s->random == 0)
        s->random = 1;
    return true;
}

void engine_sound_free(EngineSound* s)
{
    voice_free(s->voice);
    *s = EngineSound();
}

EngineDrive engine_sound_drive(const Bike* bike)
{
    return EngineDrive{engine_rpm(bike), bike->controls.throttle, engine_torque(bike)};
}

void engine_sound_next_pulse(EngineSound* s, const EngineDrive& drive)
{
    const PipeModel& m = s->model;
    // A NaN throttle counts as closed.
    double throttle = limit(drive.throttle, 0, 1, 0);
    s->amplitude = float(m.closed_amplitude + (m.open_amplitude - m.closed_amplitude) * throttle);
    s->pulse_count++;
    // Below the braking torque every pulse misfires, above the driving one
    // none does, and in between a share of them.
    double span = double(m.misfire_none_torque) - m.misfire_all_torque;
    // This is the misfire probability. With the four-stroke default torques of -2.5 and 2.5,
    // torque 0 gives t = 0.5, so about half the pulses misfire. A span of zero or less makes it a
    // step at misfire_none_torque.
    double t = span > 0 ? (drive.torque - m.misfire_all_torque) / span : (drive.torque >= m.misfire_none_torque);
    t = limit(t, 0, 1, 1);
    double u = (next_random(s) + 1) / 32768.0;  // (0, 1]
    // u lies in (0, 1], so t = 0 always misfires and t = 1 never does.
    s->misfire = t < u;
    double spread = next_random(s) / 32767.0;   // [0, 1]
    // The spread raises the rate by up to 1/32. At 6000 rpm and 0.5 firings per revolution, the
    // rate is 50 Hz, up to about 51.6 Hz.
    double rate = drive.rpm * (1 + spread / 32) * m.firings_per_rev / 60;
    s->firing_rate = float(limit(rate, SOUND_MIN_FIRING_RATE, SOUND_MAX_FIRING_RATE, SOUND_MIN_FIRING_RATE));
    s->phase_step = phase_step_for(s->firing_rate);
}

int engine_sound_synthesise(EngineSound* s, const EngineDrive& drive)
{
    if (!s->voice || s->ring.size() != size_t(SOUND_RING_SIZE))
        return 0;
    int played = voice_position(s->voice);
    // The count is the gap from the write position to SOUND_LEAD past playback, modulo the ring.
    // It is zero when writing sits exactly at that lead.
    int count = (played - s->write_position + SOUND_RING_SIZE + SOUND_LEAD) & RING_MASK;
    if (count > SOUND_MAX_BATCH)
        count = SOUND_MAX_BATCH;
    if (count == 0)
        return 0;
    const PipeModel& m = s->model;
    const float* table = pulse_table(m.pulse);
    float* ring = s->ring.data();
    uint8_t bytes[SOUND_MAX_BATCH];
    int start = s->write_position;
    int i = start;
    // A misfiring pulse is capped at MISFIRE_AMPLITUDE.
    float pulse_amplitude = s->misfire ? std::fmin(s->amplitude, MISFIRE_AMPLITUDE) : s->amplitude;
    for (int k = 0; k < count; k++) {
        float v = 0;
        for (int t = 0; t < PIPE_TAPS; t++)
            v += m.tap_gain[t] * ring[(i + m.tap_offset[t]) & RING_MASK];
        v += table[(s->phase >> 14) & (PULSE_TABLE_SIZE - 1)] * pulse_amplitude;
        // Clamping keeps the tap feedback from growing without bound.
        v = v < -RING_LIMIT ? -RING_LIMIT : v > RING_LIMIT ? RING_LIMIT : v;
        ring[i] = v;
        bytes[k] = sample_byte(v);
        s->phase += s->phase_step;
        if (s->phase >= PHASE_ONE) {
            s->phase -= PHASE_ONE;
            // Pulses that start mid-batch all use the same drive read for this update.
            engine_sound_next_pulse(s, drive);
            pulse_amplitude = s->misfire ? std::fmin(s->amplitude, MISFIRE_AMPLITUDE) : s->amplitude;
        }
        i = (i + 1) & RING_MASK;
    }
    s->write_position = i;
    voice_write(s->voice, count, bytes, start);
    return count;
}

VoiceMix engine_sound_mix(Vec3 position, Vec3 velocity, const SoundListener& listener, double volume)
{
    Vec3 d = listener.position - position;
    double r2 = vec3_dot(d, d);
    double r = std::sqrt(r2);
    double factor = 1, pan = 0;
    // Within 1/32 ft there is no usable direction, so no Doppler shift or pan is applied.
    if (r2 >= CLOSE_SQ) {
        Vec3 toward = d * (1 / r);  // from the bike to the listener
        double source = 1 - vec3_dot(velocity, toward) / SPEED_OF_SOUND;
        double ear = 1 - vec3_dot(listener.velocity, toward) / SPEED_OF_SOUND;
        // A source moving toward the listener makes source less than 1, which raises the factor
        // and the pitch.
        factor = 8 * source >= ear ? ear / source : 0.125;
        // toward points from the bike to the listener, so a bike on the listener's right gives a
        // negative dot and a positive pan.
        pan = -vec3_dot(toward, listener.right) * 32767;
    }
    // Volume is full within 1 ft, then falls as 1 + (r - 1)/48. At 49 ft it is halved.
    double attenuation = limit((r - 1) / 48 + 1, 1, HUGE_VAL, 1);
    VoiceMix mix;
    mix.rate = int(limit(factor * SOUND_SYNTH_RATE, 100, 1000000, SOUND_SYNTH_RATE));
    mix.volume = int(limit(volume * 32767 / attenuation, 0, 32767, 0));
    mix.pan = int(limit(pan, -32767, 32767, 0));
    return mix;
}

void engine_sound_update(const Bike* bike, EngineSound* s, const SoundListener& listener, double volume)
{
    if (!s->voice || !bike)
        return;
    engine_sound_synthesise(s, engine_sound_drive(bike));
    dBodyID frame = bike_frame_body(bike);
    const dReal* p = dBodyGetPosition(frame);
    const dReal* v = dBodyGetLinearVel(frame);
    VoiceMix mix = engine_sound_mix(vec3(p[0], p[1], p[2]), vec3(v[0], v[1], v[2]), listener, volume * s->gain);
    voice_set_rate(s->voice, mix.rate);
    voice_set_volume(s->voice, mix.volume);
    voice_set_pan(s->voice, mix.pan);
}
