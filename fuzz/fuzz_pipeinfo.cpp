// ".pipeinfo" exhaust files applied to both built-in engines: every tap
// keeps an offset inside the sound ring and a finite gain, and two blocks of
// engine sound synthesised through the pipe (one misfiring, one clean) stay
// within the ring's range.
#include "platform/audio.h"
#include "sound/engine_sound.h"
#include "sound/pipe_model.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

Audio* readback()
{
    static Audio* audio = audio_open_readback(nullptr, 44100, 4410);
    return audio;
}

void synthesise(const PipeModel& model)
{
    static const std::vector<uint8_t> silence(size_t(SOUND_RING_SIZE), 128);
    EngineSound s;
    s.voice = sound_create(readback(), SOUND_RING_SIZE, silence.data(), 0);
    if (!s.voice)
        __builtin_trap();
    voice_set_loop(s.voice, true);
    voice_play(s.voice);
    s.model = model;
    s.ring.assign(size_t(SOUND_RING_SIZE), 0.0f);
    EngineDrive drive{9000, 1, 4};
    engine_sound_next_pulse(&s, drive);
    for (int block = 0; block < 2; block++) {
        engine_sound_synthesise(&s, drive);
        audio_readback(readback());
        drive.torque = -drive.torque;  // misfiring and clean pulses in turn
    }
    for (float v : s.ring)
        if (!(v >= -16 && v <= 16))
            __builtin_trap();
    engine_sound_free(&s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    for (bool two_stroke : {false, true}) {
        PipeModel m = pipe_model_default(two_stroke);
        pipe_model_read(&m, text);
        for (int k = 0; k < PIPE_TAPS; k++)
            if (m.tap_offset[k] < 1 || m.tap_offset[k] > SOUND_RING_SIZE || !std::isfinite(m.tap_gain[k]))
                __builtin_trap();
        synthesise(m);
    }
    return 0;
}
