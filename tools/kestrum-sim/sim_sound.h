// kestrum-sim's engine sound: every rider's engine synthesised as the game
// does it, 60 frames a second of simulated time, heard from behind one
// rider; what the synthesis costs is measured, and the mixed sound can be
// recorded in the game's "--record-audio" format.
#pragma once
#include <cstdio>
#include <string>

struct Audio;
struct Session;

struct SimSound {
    Audio* audio = nullptr;      // the readback mixer; null: no sound
    std::FILE* record = nullptr; // the recording, or null
    int slot = 0;                // the rider heard from behind
    int frames = 0;              // frames of sound updated
    double cpu_seconds = 0;      // this thread's CPU time spent in the updates
};

// Opens the mixer (88320 frames a second, one tick a block, as the game
// records) and the recording file when one is named; the session's riders
// get their voices from it. False, with a message, when either fails.
bool sim_sound_open(SimSound* sound, Session* s, const std::string& record_path, int slot);

// After each tick: the frame's sound update when a 60th of a second has
// passed, then one tick of mixing (written to the recording).
void sim_sound_tick(SimSound* sound, Session* s, int tick);

// Closes the recording and the mixer; the session's voices must be gone.
void sim_sound_close(SimSound* sound, Session* s);
