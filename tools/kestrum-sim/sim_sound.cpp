/*
 * Drives the engine sound headless. sim_sound_open opens a readback mixer and an optional
 * recording file, and hands the mixer to the session. After each tick, sim_sound_tick updates
 * every voiced rider's engine on each new 60th of a simulated second, heard from a chase position
 * behind one rider, and times only that update. It then reads back one tick's mixed block and
 * appends it to the recording. sim_sound_close closes the file and the mixer and detaches the
 * session.
 */
#include "sim_sound.h"

#include "core/session.h"
#include "physics/bike.h"
#include "platform/audio.h"
#include "sound/engine_sound.h"

#include <ctime>

namespace {

constexpr int MIX_RATE = 88320;
constexpr int MIX_BLOCK = 690;  // one tick
constexpr int FRAMES_PER_SECOND = 60;

// This thread's CPU time only, so work on other threads is not counted in the sound cost.
double thread_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// A chase camera's ear: 12 ft behind the rider's frame and 4 ft up,
// keeping up with it.
SoundListener chase_ear(const Bike* b)
{
    SoundListener ear;
    if (!b)
        return ear;
    // The frame's +z axis, flattened to the ground, is taken as "behind", so the ear stays level
    // when the bike pitches.
    dBodyID frame = bike_frame_body(b);
    dVector3 back, right;
    dBodyVectorToWorld(frame, 0, 0, 1, back);
    dBodyVectorToWorld(frame, 1, 0, 0, right);
    const dReal* p = dBodyGetPosition(frame);
    const dReal* v = dBodyGetLinearVel(frame);
    Vec3 behind = vec3_normalize(vec3(back[0], 0, back[2]));
    ear.position = vec3(p[0], p[1] + 4, p[2]) + behind * 12;
    ear.velocity = vec3(v[0], v[1], v[2]);
    Vec3 r = vec3_normalize(vec3(right[0], 0, right[2]));
    // If the flattened right axis has zero length, the listener's default right is kept.
    if (vec3_length(r) > 0)
        ear.right = r;
    return ear;
}

}  // namespace

bool sim_sound_open(SimSound* sound, Session* s, const std::string& record_path, int slot)
{
    *sound = SimSound();
    sound->slot = slot;
    // The recording is opened before the mixer; on mixer failure sim_sound_close closes it again.
    if (!record_path.empty()) {
        sound->record = std::fopen(record_path.c_str(), "wb");
        if (!sound->record) {
            std::fprintf(stderr, "kestrum-sim: can't open '%s' to record the sound\n", record_path.c_str());
            return false;
        }
    }
    sound->audio = audio_open_readback(nullptr, MIX_RATE, MIX_BLOCK);
    if (!sound->audio) {
        std::fprintf(stderr, "kestrum-sim: can't open the sound mixer\n");
        sim_sound_close(sound, s);
        return false;
    }
    s->audio = sound->audio;
    return true;
}

void sim_sound_tick(SimSound* sound, Session* s, int tick)
{
    if (!sound->audio)
        return;
    // Integer division counts whole 60ths of a second; an update runs only on a tick whose count
    // differs from the previous tick's.
    if (tick * FRAMES_PER_SECOND / TICKS_PER_SECOND != (tick - 1) * FRAMES_PER_SECOND / TICKS_PER_SECOND) {
        SoundListener ear = chase_ear(s->riders[sound->slot].bike);
        double t0 = thread_cpu_seconds();
        for (Rider& r : s->riders)
            if (r.bike && r.sound.voice)
                engine_sound_update(r.bike, &r.sound, ear, 1);
        sound->cpu_seconds += thread_cpu_seconds() - t0;
        sound->frames++;
    }
    // Read back on every tick, whether or not a frame ran; only a non-null block is written,
    // MIX_BLOCK * 2 bytes of it.
    const uint8_t* block = audio_readback(sound->audio);
    if (sound->record && block)
        std::fwrite(block, 1, MIX_BLOCK * 2, sound->record);
}

void sim_sound_close(SimSound* sound, Session* s)
{
    if (sound->record)
        std::fclose(sound->record);
    sound->record = nullptr;
    // The session is detached only if it still holds this mixer.
    if (s->audio == sound->audio)
        s->audio = nullptr;
    audio_close(sound->audio);
    sound->audio = nullptr;
}
