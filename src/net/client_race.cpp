/*
 * Carries the connection's picture of the server race into the session the rider races in.
 * net_race_setup builds the session parameters from the client's slots and race announcement and
 * starts the session. It then replaces each remote slot's rider with a bike built from the
 * server's rider information, parked aside and frozen. Later calls pose those bikes from 39-byte
 * state records, feed each slot's state history, read and set the clock and gate times, and make
 * the standings final. Each entry point checks the session, and the slot through rider_at, and
 * does nothing or returns zero or null when either is missing.
 */
#include "net/client_race.h"

#include "core/roster.h"
#include "core/session.h"
#include "net/client.h"
#include "physics/bike.h"
#include "race/state_record.h"
#include "track/track.h"

#include <cstring>

namespace {

Rider* rider_at(Session* s, int slot)
{
    // Null for a null session or a slot outside 0..SLOT_COUNT-1, so callers may pass NET_NO_SLOT
    // or any server index unchecked.
    return s && slot >= 0 && slot < SLOT_COUNT ? &s->riders[slot] : nullptr;
}

const Rider* rider_at(const Session* s, int slot)
{
    return s && slot >= 0 && slot < SLOT_COUNT ? &s->riders[slot] : nullptr;
}

// A remote rider stands aside at (25 + 25 j, 25) until the server's states
// pose him.
void fill_remote(Session* s, int j, const RiderInfo& info)
{
    // Any bike the session already gave this slot is freed before the remote one replaces it.
    Rider& r = s->riders[j];
    if (r.bike)
        bike_free(r.bike);
    r.bike = nullptr;
    // Empty text from the server reaches bike_create as a null pointer rather than an empty
    // string.
    auto or_null = [](const std::string& t) { return t.empty() ? nullptr : t.c_str(); };
    std::string bike = bike_name_map(info.bike.c_str());
    r.bike = bike_create(bike.c_str(), j, info.number.c_str(), or_null(info.body), or_null(info.head),
                         or_null(info.graphics), or_null(info.wheels));
    // Set before the null check, so a slot whose bike failed to build is still externally driven
    // with no server tick; net_race_has_rider then reports it empty.
    r.driver = DRIVER_EXTERNAL;
    r.last_server_tick = -1;
    if (!r.bike)
        return;
    // Each slot gets its own spot, e.g. slot 2 lands at (75, 25); freezing keeps it there until
    // net_race_apply_state poses it.
    session_drop_bike(&s->track.hf, r.bike, 25 + 25.0 * j, 25, 0);
    bike_freeze(r.bike);
}

}  // namespace

bool net_race_track_known(const std::string& name) { return track_find(name.c_str()) >= 0; }

bool net_race_setup(NetClient* c, Session* s)
{
    // With no session there is nothing to load, so setup counts as done.
    if (!s)
        return true;
    SessionParams p;
    p.lineup.fill(LINEUP_EMPTY);
    // Needs c->slot to be a real slot from the welcome, since it indexes the lineup and the slots
    // array directly.
    p.lineup[(size_t)c->slot] = c->local_lineup;
    for (int j = 0; j < NET_SLOTS; ++j)
        if (j != c->slot && c->slots[j].remote)
            p.lineup[(size_t)j] = LINEUP_REMOTE;
    p.record = c->record_demo;
    p.time_limit = c->race.time_limit;
    p.laps = c->race.laps;
    p.skill = c->skill;
    p.server_race = true;
    p.server_start_tick = c->race.start_tick;
    p.server_track = c->race.track;
    // A racing slot below NET_NO_SLOT is a real start place; in warm-up the own slot's place is
    // used instead.
    p.server_place = c->racing_slot < NET_NO_SLOT ? c->racing_slot : c->slot;
    // Our rider as the server holds him (the slot assignment's text), so
    // every client shows the same bike and number.
    const RiderInfo& own = c->slots[c->slot].info;
    p.server_rider.bike = bike_name_map(own.bike.c_str());
    p.server_rider.number = own.number;
    p.server_rider.body = own.body;
    p.server_rider.helmet = own.head;
    p.server_rider.graphics = own.graphics;
    p.server_rider.wheels = own.wheels;
    if (!session_start(s, p))
        return false;
    // Runs after session_start because the drop needs the loaded track's heightfield.
    for (int j = 0; j < NET_SLOTS; ++j)
        if (j != c->slot && c->slots[j].remote)
            fill_remote(s, j, c->slots[j].info);
    s->race.server_warmup = c->racing_slot == NET_NO_SLOT;
    s->race.viewed_slot = c->slot;
    // Standings are computed at once from the fresh session rather than waiting for gate times.
    TimingView view = session_timing_view(s);
    standings_update(&view);
    return true;
}

const uint8_t* net_race_track_hash(const Session* s) { return s && s->track.loaded ? s->track.hash : nullptr; }

bool net_race_has_rider(const Session* s, int slot)
{
    const Rider* r = rider_at(s, slot);
    return r && r->bike;
}

bool net_race_is_remote(const Session* s, int slot)
{
    const Rider* r = rider_at(s, slot);
    return r && r->bike && r->driver == DRIVER_EXTERNAL;
}

int net_race_clock(const Session* s) { return s ? s->race.timing.clock : 0; }

void net_race_set_clock(Session* s, int clock)
{
    if (s)
        session_set_clock(s, clock);
}

void net_race_encode(const Session* s, int slot, uint8_t out[39])
{
    const Rider* r = rider_at(s, slot);
    if (!r || !r->bike) {
        // A missing rider or bike encodes as a zero-filled record of the same length.
        memset(out, 0, 39);
        return;
    }
    state_encode(r->bike, state_bounds(&s->track.hf), out);
}

void net_race_history_append(Session* s, int slot, int tick, const uint8_t record[39])
{
    if (s && slot >= 0 && slot < SLOT_COUNT)
        state_history_append(&s->history[slot], tick, record);
}

void net_race_history_reset(Session* s)
{
    if (!s)
        return;
    for (StateHistory& h : s->history)
        state_history_reset(&h);
}

void net_race_apply_state(Session* s, int slot, const uint8_t record[39], int tick, int span)
{
    Rider* r = rider_at(s, slot);
    if (!r || !r->bike)
        return;
    state_apply(r->bike, state_bounds(&s->track.hf), record, STATE_VERSION, span, s->race.timing.clock);
    // The tick is stored only when a bike was actually posed.
    r->last_server_tick = tick;
}

void net_race_heard(Session* s, int slot, int tick)
{
    if (Rider* r = rider_at(s, slot))
        r->last_server_tick = tick;
}

int net_race_gates_passed(const Session* s, int slot, int* last_tick)
{
    const Rider* r = rider_at(s, slot);
    if (!r || !r->bike) {
        *last_tick = 0;
        return 0;
    }
    int g = r->progress.gates_passed;
    *last_tick = g > 0 ? gate_time(&r->progress, g - 1) : 0;
    return g;
}

void net_race_set_gate_time(Session* s, int slot, int position, int tick)
{
    if (Rider* r = rider_at(s, slot))
        timing_set_gate_time(&r->progress, position, tick);
}

void net_race_standings(Session* s)
{
    if (!s)
        return;
    TimingView view = session_timing_view(s);
    standings_update(&view);
}

namespace {

// The standings as they stand become final, riders who did not finish
// included, and the results file is written; in the given order when the
// server sent one.
void make_final(Session* s, const int* order, int count)
{
    // Applies only to server races whose results are not already final.
    if (!s || !s->race.server_race || s->race.timing.results_final)
        return;
    TimingView view = session_timing_view(s);
    view.results_elsewhere = false;
    for (bool& counts : view.counts_for_finish)
        counts = false;
    // When standings_update reports false, no order is imposed and no results are written.
    if (!standings_update(&view))
        return;
    standings_impose_order(&s->race.timing, order, count);
    session_results_step(s);
}

}  // namespace

void net_race_close(Session* s) { make_final(s, nullptr, 0); }

void net_race_results(Session* s, const int* slots, int count) { make_final(s, slots, count); }

void net_race_arcade_off(Session* s)
{
    // Called before the session check, so the call happens even with no session; remote bikes keep
    // their setting.
    bike_set_arcade_disabled(true);
    if (!s)
        return;
    for (Rider& r : s->riders)
        if (r.bike && r.driver != DRIVER_EXTERNAL)
            bike_set_arcade(r.bike, false);
}
