// Every rider's engine is heard through one looping voice of the mixer. A
// pulse fired at the engine's firing rate goes through the exhaust model
// (sound/pipe_model.h) into a ring of samples that the voice plays; the
// synthesis keeps 0.1 s ahead of playback. Throttle sets the pulses'
// strength, a closed throttle on an engine that brakes makes them misfire,
// and the voice's rate, volume and pan follow the bike against the
// listener (Doppler shift, distance and direction).
#pragma once
#include "core/vec.h"
#include "sound/pipe_model.h"

#include <cstdint>
#include <vector>

struct Audio;
struct Bike;
struct Voice;

constexpr int SOUND_LEAD = 4410;        // samples kept synthesised ahead of playback (0.1 s)
constexpr int SOUND_MAX_BATCH = 8820;   // at most this many samples per update
constexpr double SOUND_MIN_FIRING_RATE = 20;     // Hz, even with the engine stopped
constexpr double SOUND_MAX_FIRING_RATE = 22050;  // Hz, so a pulse always lasts two samples or more

// What the engine does, as the sound reads it.
struct EngineDrive {
    double rpm;       // engine speed
    double throttle;  // 0..1
    double torque;    // ft·lbf the engine makes, after the wheelie cut
};

// The ear: the current camera.
struct SoundListener {
    Vec3 position = {0, 0, 0};  // world feet
    Vec3 velocity = {0, 0, 0};  // ft/s
    Vec3 right = {1, 0, 0};     // unit; the camera's x axis (screen right)
};

// One rider's engine sound; it lives in the rider's slot.
struct EngineSound {
    Voice* voice = nullptr;      // looping 8-bit voice of SOUND_RING_SIZE samples; null: no sound
    PipeModel model{};           // the exhaust model, after the bike's .pipeinfo file
    std::vector<float> ring;     // SOUND_RING_SIZE synthesised samples, each -16..16 (empty without a voice)
    float amplitude = 0;         // of the current pulse, >= 0
    float firing_rate = 10;      // Hz, of the current pulse; 20..22050 after the first pulse
    int phase_step = 0;          // phase advance per sample at the firing rate, < 2^23
    float gain = 1;              // 0 or 1: a factor on the volume (a demo with no data for the slot: 0)
    int write_position = 11025;  // next ring index to synthesise, 0..SOUND_RING_SIZE-1
    int phase = 0;               // 24-bit fixed-point phase within the current pulse, 0..2^24-1
    uint32_t pulse_count = 0;    // pulses fired since creation
    bool misfire = false;        // the current pulse misfires
    uint32_t random = 1;         // the sound's own random numbers; never 0
};

// How a voice is heard from the listener.
struct VoiceMix {
    int rate;    // playback samples per second, 100..1000000 (Doppler shifted)
    int volume;  // 0..32767
    int pan;     // -32767..32767, positive when the bike is to the listener's right
};

// Makes the slot's voice (looping, silent, playing) and the model from
// the .pipeinfo file found for pipe_name, or for the bike's texture when
// pipe_name is null or empty. False, with no voice, when audio is null or
// the voice cannot be made.
bool engine_sound_create(EngineSound* s, Audio* audio, const Bike* bike, const char* pipe_name);

// Releases the voice; the sound is "none" afterwards. Freeing a slot frees
// its sound before its bike.
void engine_sound_free(EngineSound* s);

// Once per displayed frame: synthesises up to the lead from the bike's
// engine, then sets the voice's rate, volume and pan from the bike's frame
// against the listener. volume is the master engine volume, 0..1 (0 while
// paused). Nothing happens to a sound without a voice.
void engine_sound_update(const Bike* bike, EngineSound* s, const SoundListener& listener, double volume);

// The engine speed, throttle and torque a bike's sound follows.
EngineDrive engine_sound_drive(const Bike* bike);

// Synthesises the samples from the write position up to SOUND_LEAD ahead
// of the voice's play position (at most SOUND_MAX_BATCH) and writes them
// into the voice as unsigned 8-bit samples. Returns the count made.
int engine_sound_synthesise(EngineSound* s, const EngineDrive& drive);

// Ends the current pulse and prepares the next: its amplitude from the
// throttle, whether it misfires from the torque, and its firing rate from
// the engine speed (with a little random spread, never below 20 Hz).
void engine_sound_next_pulse(EngineSound* s, const EngineDrive& drive);

// The rate, volume and pan of a voice whose source is at `position` moving
// at `velocity`, heard from the listener; volume is the master volume
// times the sound's gain (0..1).
VoiceMix engine_sound_mix(Vec3 position, Vec3 velocity, const SoundListener& listener, double volume);
