// What the race-server client does to the session its rider races in:
// setting the race up, posing remote riders from their states, the clock,
// gate times and standings. Every function accepts a null session and then
// does nothing (a client that only speaks the protocol).
#pragma once
#include <cstdint>
#include <string>

struct NetClient;
struct Session;

// The server's track is one this installation has.
bool net_race_track_known(const std::string& name);

// Sets up the server race: the own slot ridden locally from its racing
// slot's start place, every slot the server named a remote rider, the
// server's time limit, laps and start tick. False when the track fails to load.
bool net_race_setup(NetClient* c, Session* s);

// The loaded track's 20-byte hash, or null.
const uint8_t* net_race_track_hash(const Session* s);

bool net_race_has_rider(const Session* s, int slot);
// A slot posed from the server's states: it has a bike and an external driver.
bool net_race_is_remote(const Session* s, int slot);
int net_race_clock(const Session* s);
void net_race_set_clock(Session* s, int clock);

// The live state of a slot's bike as a 39-byte record.
void net_race_encode(const Session* s, int slot, uint8_t out[39]);
void net_race_history_append(Session* s, int slot, int tick, const uint8_t record[39]);
void net_race_history_reset(Session* s);
// Poses a remote rider at once (span: ticks since its previous state) and
// remembers the tick as its last server tick.
void net_race_apply_state(Session* s, int slot, const uint8_t record[39], int tick, int span);
// Only remembers the tick (states kept for the history while not racing).
void net_race_heard(Session* s, int slot, int tick);

// Gates passed by a slot's rider and the tick of its last passed gate.
int net_race_gates_passed(const Session* s, int slot, int* last_tick);
// A gate time the server reports for another rider: the position gets the
// tick (the array grows with -1 entries) and gates passed becomes
// position + 1.
void net_race_set_gate_time(Session* s, int slot, int position, int tick);
void net_race_standings(Session* s);
// The server ended the race (it announced the next one): the standings as
// they stand become the final results, riders who did not finish
// included, and the results file is written.
void net_race_close(Session* s);
// The server's results: the standings become final in the server's order
// (its riders' slots, first to last) and the results file is written.
void net_race_results(Session* s, const int* slots, int count);

// The server forbids arcade physics: every local rider's bike loses it.
void net_race_arcade_off(Session* s);
