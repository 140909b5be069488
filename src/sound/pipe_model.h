// The exhaust model of an engine sound: the shape of one firing pulse, how
// loud the pulses are and when they misfire, and sixteen feedback taps
// whose delays are the round trips of pressure waves along the pipe. A
// ".pipeinfo" text file beside the bike's texture describes a pipe; the
// built-in models stand for a two-stroke and a four-stroke.
#pragma once
#include <string>
#include <vector>

constexpr int PIPE_TAPS = 16;
constexpr int PULSE_TABLE_SIZE = 1024;
constexpr int SOUND_RING_SIZE = 32768;         // samples; a power of two
constexpr int SOUND_SYNTH_RATE = 44100;        // samples per second of the synthesis
constexpr double SPEED_OF_SOUND = 1140.63;     // ft/s

// The two pulse shapes.
enum PulseShape {
    PULSE_FOUR_STROKE = 0,
    PULSE_TWO_STROKE = 1,
};

// The excitation table of a shape: PULSE_TABLE_SIZE samples of one firing
// pulse, built on first use.
const float* pulse_table(PulseShape shape);

struct PipeModel {
    PulseShape pulse;            // which excitation table the pulses play
    float firings_per_rev;       // > 0: firing rate = rpm / 60 x this
    float misfire_all_torque;    // engine torque (ft·lbf) at and below which every pulse misfires
    float misfire_none_torque;   // torque at and above which none does; above misfire_all_torque
    float closed_amplitude;      // pulse amplitude at throttle 0, >= 0
    float open_amplitude;        // pulse amplitude at throttle 1, >= 0
    int tap_offset[PIPE_TAPS];   // 1..SOUND_RING_SIZE: the ring size minus the tap's delay in samples
    float tap_gain[PIPE_TAPS];   // feedback gain of each tap, finite
};

// The built-in model of a two-stroke or a four-stroke, taps included.
PipeModel pipe_model_default(bool two_stroke);

// The ring offset of a tap on a pipe `length` ft long: the ring size less
// the round trip of a wave along it in samples, kept within 1..ring size.
int pipe_tap_offset(double length);

// One pipe statement: taps first..last (clamped to the sixteen; a last
// below first means first alone) share the gain, their lengths running
// from `length` down to `length` - min(length, spread). Non-finite values
// change nothing.
void pipe_statement(PipeModel* m, double length, double spread, double gain, int first, int last);

// Reads the fields of "pipe %f %f %f %d %d" (length, spread, gain, first
// tap, last tap) from a line that begins with "pipe" after optional white
// space, as scanf would: each field after optional white space, stopping
// at the first that does not read. Fields not read keep what `fields`
// held. Returns the count read (0 when the line is no pipe statement).
int pipe_statement_scan(const char* line, double fields[5]);

// Applies ".pipeinfo" text to a model: every tap goes to length 1 and gain
// 0, then the pipe statements act in order. "#" starts a comment; lines
// that are not pipe statements are ignored.
void pipe_model_read(PipeModel* m, const std::string& text);

// The files tried for a texture name, in order: the name with its
// extension replaced by ".pipeinfo", then cut back at each last "-", then
// the default of the engine type.
std::vector<std::string> pipe_file_candidates(const std::string& texture, bool two_stroke);

// The built-in model of the engine type with the first of the candidate
// files that opens applied. *used (may be null) gets that file's name, or
// "" when none opened.
PipeModel pipe_model_load(const std::string& texture, bool two_stroke, std::string* used);
