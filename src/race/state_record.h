// The rider state record: everything needed to show a rider, packed into 39
// bytes per rider per tick. Demo files store one per recorded rider per
// tick and the race-server protocol carries them. Old demo files hold the
// 26-byte version 4, which differs only in how the rider body is stored.
// Also the per-slot history ring that shows remote riders at a chosen tick.
#pragma once
#include <cstdint>

struct Bike;
struct HeightField;

constexpr int STATE_VERSION = 5;        // what everything writes
constexpr int STATE_RECORD_SIZE = 39;   // version 5
constexpr int STATE_RECORD_V4_SIZE = 26;
constexpr int STATE_HISTORY_LENGTH = 128;

// The box that positions are quantised in: x and z in [0, extent], y in
// [min_height, min_height + extent]. Made from the loaded terrain.
struct StateBounds {
    double extent = 0;      // terrain extent, ft; <= 0 stores every position as 0
    double min_height = 0;  // the terrain's lowest height, ft
};

StateBounds state_bounds(const HeightField* hf);

// Record bytes of a version: 4 -> 26, 5 -> 39, anything else 0.
int state_record_size(int version);

// The largest distance, in ft, between a frame position and where its
// record puts it: one quantum of each 3-byte axis, diagonally.
double state_position_error(const StateBounds& bounds);

// A version-5 record of the bike's live bodies, joints and drive state.
void state_encode(const Bike* b, const StateBounds& bounds, uint8_t out[STATE_RECORD_SIZE]);

// Poses the bike from a record of the given version (4 or 5; others are
// ignored). span is the number of ticks the record advances over (1 for
// demo playback and delayed remote display, the tick gap between packets
// for network states applied at once); with span > 0 and clock > 0 every
// body gets the velocities that carry it from its previous pose to this
// one, so contacts, the camera and the sound see it move. A crash mark in
// the record throws the rider off a riding bike; the next record without
// one seats him again. The positions given are remembered as the bike's
// last-set positions (single precision).
void state_apply(Bike* b, const StateBounds& bounds, const uint8_t* record, int version, int span, int clock);

// A version-5 record between a (t = 0) and b (t = 1): positions, joints and
// engine speed blended, orientations blended along the shorter way, wheel
// angles by the short forward step, the drive byte's state from a.
void state_interpolate(uint8_t out[STATE_RECORD_SIZE], const uint8_t a[STATE_RECORD_SIZE],
                       const uint8_t b[STATE_RECORD_SIZE], double t);

struct StateHistory;

// Every stamp -1, the newest index 0 (a new server connection).
void state_history_reset(StateHistory* h);

// The last 128 states of one slot, each stamped with its tick.
struct StateHistory {
    int stamp[STATE_HISTORY_LENGTH];  // tick of each entry; -1 for an entry never written
    uint8_t record[STATE_HISTORY_LENGTH][STATE_RECORD_SIZE];
    int newest;                       // index of the entry written last, 0..127
    StateHistory() { state_history_reset(this); }
};

// Appends a state stamped with its tick; a state for the tick of the newest
// entry is dropped.
void state_history_append(StateHistory* h, int tick, const uint8_t record[STATE_RECORD_SIZE]);

// The slot's state at a tick: the two entries around it interpolated, or
// the nearest one at either end of what the ring holds. With no usable
// entries: the live state of `live` (the slot's bike, may be null), or 39
// zero bytes when there is none.
void state_at_tick(const StateHistory* h, int tick, const Bike* live, const StateBounds& bounds,
                   uint8_t out[STATE_RECORD_SIZE]);
