/*
 * Builds the exhaust model that engine pulses go through: a pulse shape, firings per revolution,
 * misfire torques, amplitudes, and feedback taps, each a gain and a ring offset derived from a
 * pipe length. pipe_model_load starts from a two- or four-stroke default. It then tries .pipeinfo
 * names made from the texture, each shorter by one dash-separated suffix, then a default file, and
 * reads the first that opens. Reading resets every tap and applies each pipe line in order, so a
 * later line overwrites the taps an earlier one set in the range they share.
 */
#include "sound/pipe_model.h"

#include "files/stream.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// What a pipe statement leaves out at its end.
const double STATEMENT_DEFAULTS[5] = {5.0, 0.9182071685791016, -0.85, 0, 15};

// Built once, on the first call to pulse_table.
struct PulseTables {
    float shape[2][PULSE_TABLE_SIZE];
    PulseTables()
    {
        for (int i = 0; i < PULSE_TABLE_SIZE; i++) {
            // x runs from 0 to 1 inclusive across the table.
            double x = i / double(PULSE_TABLE_SIZE - 1);
            // Four-stroke: a slow swell with a sharp ringing burst at the
            // start of the pulse. Two-stroke: the burst alone.
            double burst = x < 0.25 ? std::sin(16 * M_PI * x) * (1 - 4 * x) : 0;
            double swell = (std::fabs(std::sin(3 * M_PI * x + 0.5246)) - 0.5) * 0.5;
            shape[PULSE_FOUR_STROKE][i] = float(swell + burst);
            // One sine cycle within the first quarter of the pulse, fading linearly to zero at x =
            // 0.25, then silence.
            shape[PULSE_TWO_STROKE][i] = float(x < 0.25 ? std::sin(8 * M_PI * x) * (1 - 4 * x) : 0);
        }
    }
};

}  // namespace

const float* pulse_table(PulseShape shape)
{
    static const PulseTables tables;
    return tables.shape[shape == PULSE_TWO_STROKE ? 1 : 0];
}

int pipe_tap_offset(double length)
{
    // The delay is the echo's round trip, twice the length at the speed of sound, in samples.
    // Offset = ring size minus delay, so adding it modulo the ring looks that far back. A NaN or
    // non-positive delay gives offset SOUND_RING_SIZE, which reads the same index from one ring
    // earlier.
    double delay = std::floor(2 * length / SPEED_OF_SOUND * SOUND_SYNTH_RATE);
    if (!(delay > 0))
        delay = 0;
    if (delay > SOUND_RING_SIZE - 1)
        delay = SOUND_RING_SIZE - 1;
    return SOUND_RING_SIZE - int(delay);
}

void pipe_statement(PipeModel* m, double length, double spread, double gain, int first, int last)
{
    // A statement with a non-finite value is ignored entirely.
    if (!std::isfinite(length) || !std::isfinite(spread) || !std::isfinite(gain))
        return;
    int f = first < 0 ? 0 : first > PIPE_TAPS - 1 ? PIPE_TAPS - 1 : first;
    // A last below first collapses the statement to the single tap at first.
    int l = last >= f ? (last < PIPE_TAPS - 1 ? last : PIPE_TAPS - 1) : f;
    int n = l - f;
    // Capped at the length, so even the shortest tap has a length of 0 or more.
    double shorten = std::fmin(length, spread);
    if (n == 0) {
        m->tap_gain[f] = float(gain);
        m->tap_offset[f] = pipe_tap_offset(length);
        return;
    }
    for (int k = 0; k <= n; k++) {
        double q = double(k) / n;
        // The first tap keeps the full length and the last is shortened by the whole of shorten.
        // Over taps 0..15, tap 15 has length minus spread.
        double tap_length = length - shorten * (q * q + k) / (n + 1);
        // The gain is split evenly, so the taps together sum to gain.
        m->tap_gain[f + k] = float(gain / (n + 1));
        m->tap_offset[f + k] = pipe_tap_offset(tap_length);
    }
}

PipeModel pipe_model_default(bool two_stroke)
{
    PipeModel m{};
    if (two_stroke) {
        m.pulse = PULSE_TWO_STROKE;
        m.firings_per_rev = 1.0f;
        m.misfire_all_torque = -3.5f;
        m.misfire_none_torque = 3.5f;
        m.closed_amplitude = 0.75f;
        m.open_amplitude = 1.0f;
        pipe_statement(&m, 1.75, 0.3, -0.75, 0, 15);
    } else {
        m.pulse = PULSE_FOUR_STROKE;
        m.firings_per_rev = 0.5f;
        m.misfire_all_torque = -2.5f;
        m.misfire_none_torque = 2.5f;
        m.closed_amplitude = 0.5f;
        m.open_amplitude = 1.0f;
        pipe_statement(&m, 5, 0.9182071685791016, -0.85, 0, 15);
    }
    return m;
}

int pipe_statement_scan(const char* text, double out[5])
{
    while (*text == ' ' || *text == '\t' || *text == '\r')
        text++;
    if (std::strncmp(text, "pipe", 4) != 0)
        return 0;
    const char* p = text + 4;
    int n = 0;
    for (; n < 5; n++) {
        char* end = nullptr;
        double value;
        // The first three fields are real numbers. The first and last tap indices are integers
        // clamped to int range.
        if (n < 3) {
            value = std::strtod(p, &end);
        } else {
            long v = std::strtol(p, &end, 10);
            value = double(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
        }
        // A field that does not read keeps what the caller put there.
        if (end == p)
            break;
        out[n] = value;
        p = end;
    }
    // This returns the number of fields read; 0 means the line is not applied.
    return n;
}

void pipe_model_read(PipeModel* m, const std::string& text)
{
    for (int i = 0; i < PIPE_TAPS; i++) {
        // Taps that no line names stay silent, with a harmless one-foot offset.
        m->tap_gain[i] = 0;
        m->tap_offset[i] = pipe_tap_offset(1.0);
    }
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // A # starts a comment that runs to the end of the line.
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        double v[5];
        // Trailing fields a line leaves out take these defaults. "pipe 3" sets length 3 with the
        // default spread and gain over taps 0 to 15.
        std::memcpy(v, STATEMENT_DEFAULTS, sizeof v);
        if (pipe_statement_scan(line.c_str(), v) > 0)
            pipe_statement(m, v[0], v[1], v[2], int(v[3]), int(v[4]));
    }
}

std::vector<std::string> pipe_file_candidates(const std::string& texture, bool two_stroke)
{
    std::vector<std::string> names;
    if (!texture.empty()) {
        size_t slash = texture.rfind('/');
        size_t base = slash == std::string::npos ? 0 : slash + 1;
        std::string stem = texture;
        // A dot only counts inside the base name. "bikes/mx-250-red.png" yields bikes/mx-250-red,
        // bikes/mx-250, then bikes/mx, each with .pipeinfo, then the default file.
        size_t dot = stem.rfind('.');
        if (dot != std::string::npos && dot >= base)
            stem.resize(dot);
        names.push_back(stem + ".pipeinfo");
        for (size_t dash; (dash = stem.rfind('-')) != std::string::npos && dash >= base;) {
            stem.resize(dash);
            names.push_back(stem + ".pipeinfo");
        }
    }
    names.push_back(two_stroke ? "@default125.pipeinfo" : "@default250f.pipeinfo");
    return names;
}

PipeModel pipe_model_load(const std::string& texture, bool two_stroke, std::string* used)
{
    // The pulse shape, firing count, misfire torques and amplitudes always come from this default;
    // a file sets only the taps. If no file reads, the whole default stays and used is left empty.
    PipeModel m = pipe_model_default(two_stroke);
    if (used)
        used->clear();
    for (const std::string& name : pipe_file_candidates(texture, two_stroke)) {
        std::string text;
        if (!stream_read_all(name.c_str(), &text))
            continue;
        pipe_model_read(&m, text);
        if (used)
            *used = name;
        break;
    }
    return m;
}
