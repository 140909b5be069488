// The server's race: announcing a race on the next track of the rotation,
// the line-up, gate reports turned into standings and results, and the
// pause before the next race.
#include "net/server.h"

#include "race/timing.h"
#include "track/track.h"

#include <algorithm>
#include <cstring>

namespace {

// Race-clock ticks per second: every seconds or minutes setting is multiplied by this, e.g. a 30 s
// lobby puts the gate drop at tick 3840.
constexpr int TICKS = 128;
// Gate reports at positions of 65536 or above are rejected in server_race_gate.
constexpr int GATE_POSITION_MAX = 1 << 16;
// The datagram room left after the reliable header and the 8 bytes of race id and entry count,
// divided by the size of one gate entry.
constexpr int GATE_ENTRIES_PER_MESSAGE = (NET_DATAGRAM_MAX - NET_RELIABLE_HEADER_SERVER - 8) / NET_GATE_ENTRY_BYTES;

// A track's hash and gates, read the first time it comes round.
const ServerTrack* facts_of(Server* s, const std::string& name)
{
    // A linear search of the tracks read so far; on a miss the track is read and appended, and a
    // track that fails to read is not cached, so the next call tries again.
    for (const ServerTrack& t : s->tracks)
        if (t.name == name)
            return &t;
    ServerTrack f;
    if (!server_track_read(name, &f))
        return nullptr;
    s->tracks.push_back(std::move(f));
    return &s->tracks.back();
}

// Riders outside the race get a null progress pointer, so the timing code skips their slots.
TimingView view_of(Server* s)
{
    ServerRace& r = s->race;
    TimingView v{};
    v.course = &r.course;
    v.race = &r.timing;
    for (int j = 0; j < NET_SLOTS; ++j) {
        v.riders[j] = r.rider[j] ? &r.progress[j] : nullptr;
        const ServerClient& c = s->clients[j];
        // A rider who left does not hold up the results (one who goes
        // quiet is dropped after the idle time, and the winner's grace
        // time ends the race for everyone).
        v.counts_for_finish[j] = c.state != SCL_FREE && c.in_lineup;
    }
    return v;
}

std::string lap_text(int ticks)
{
    // Ticks become milliseconds, then minutes, seconds and thousandths, e.g. 8000 ticks gives
    // 62500 ms and "1:02.500".
    int ms = (int)(ticks * 1000.0 / TICKS);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d.%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
    return buf;
}

void put_gate_entry(NetPacket* w, int slot, int position, int tick)
{
    // Three 32-bit values per entry; server_race_send_gate_history packs its entries the same way.
    packet_put_i32(w, slot);
    packet_put_i32(w, position);
    packet_put_i32(w, tick);
}

void log_results(Server* s)
{
    ServerRace& r = s->race;
    // Builds a detailed log line (slot, laps, time, unfinished mark) and a shorter chat line with
    // places, numbers and names only.
    std::string line = "result race " + std::to_string(r.id) + " on " + r.announce.track + ":";
    std::string say = "Results:";
    for (int i = 0; i < r.timing.final_count; ++i) {
        const Standing& st = r.timing.final_standings[i];
        const RaceProgress& p = r.progress[st.slot];
        const RiderInfo& info = r.rider_info[st.slot];
        int laps = course_laps_for(&r.course, st.gates_passed);
        char buf[200];
        std::snprintf(buf, sizeof buf, " %d. slot %d #%s %s %d laps %s%s", i + 1, st.slot, info.number.c_str(),
                      info.name.c_str(), laps, lap_text(std::max(0, st.last_tick - r.timing.start_tick)).c_str(),
                      p.finished ? "" : " (not finished)");
        line += buf;
        std::snprintf(buf, sizeof buf, " %d. #%s %s", i + 1, info.number.c_str(), info.name.c_str());
        say += buf;
    }
    server_log(s, "%s", line.c_str());
    server_say(s, say);
    // The order itself, for the clients' final standings: queued after
    // every gate time of the race, so each racing client judges by the
    // same reports.
    int order[NET_SLOTS];
    int count = 0;
    // The order is capped at NET_SLOTS even if the final standings held more.
    for (int i = 0; i < r.timing.final_count && count < NET_SLOTS; ++i)
        order[count++] = r.timing.final_standings[i].slot;
    std::string keyword = packet_results_keyword(r.id, order, count);
    for (int j = 0; j < NET_SLOTS; ++j)
        if (s->clients[j].state == SCL_RACING)
            server_queue(s, j, REL_KEYWORD, (const uint8_t*)keyword.data(), (int)keyword.size());
}

// With decided false no results are sent; either way the results phase starts now, and
// server_race_step times the pause from phase_started.
void to_results(Server* s, bool decided)
{
    ServerRace& r = s->race;
    if (decided)
        log_results(s);
    else
        server_log(s, "race %d on %s ended without results", r.id, r.announce.track.c_str());
    r.phase = RACE_RESULTS;
    r.phase_started = s->now;
}

// Opens a race on the rotation's next track (or the same one again).
bool announce(Server* s, bool advance)
{
    ServerRace& r = s->race;
    const std::vector<std::string>& rot = s->config.tracks;
    // The first race takes track 0; after that, e.g. rotation 2 of three tracks gives 0 when
    // advancing and stays 2 when not.
    int index = r.rotation < 0 ? 0 : (advance ? (r.rotation + 1) % (int)rot.size() : r.rotation);
    const ServerTrack* f = facts_of(s, rot[(size_t)index]);
    if (!f) {
        server_log(s, "can't load track '%s'", rot[(size_t)index].c_str());
        return false;
    }
    // The rotation and race id change only after the track loaded, so a failed load leaves the
    // previous race's numbers.
    r.rotation = index;
    r.id += 1;
    r.course = f->course;
    TrackAnnouncement& a = r.announce;
    a.race_id = r.id;
    // Negative settings count as 0; 10 minutes give 10 × 60 × 128 = 76800 ticks.
    a.time_limit = std::max(0, s->config.minutes) * 60 * TICKS;
    a.laps = std::max(0, s->config.laps);
    a.start_tick = (int32_t)(s->config.lobby_seconds * TICKS);
    memcpy(a.hash, f->hash, NET_HASH_BYTES);
    a.track = rot[(size_t)index];
    r.timing = RaceTiming();
    r.timing.start_tick = a.start_tick;
    r.timing.time_limit = a.time_limit;
    r.timing.extra_laps = a.laps;
    // A race without a time limit is decided by laps alone, so its lap total and halfway lap are
    // known now, e.g. 5 laps give halfway lap 3.
    if (a.time_limit == 0) {
        r.timing.total_laps = a.laps;
        r.timing.halfway_lap = (a.laps + 1) / 2;
    }
    for (int j = 0; j < NET_SLOTS; ++j) {
        r.progress[j] = RaceProgress();
        r.rider[j] = false;
        r.rider_info[j] = RiderInfo();
    }
    r.lineup_count = 0;
    r.leader_finished = -1;
    r.leader_finish_tick = -1;
    // Wall time that race_max_minutes is measured from in server_race_step.
    r.epoch = s->now;
    r.phase = RACE_GATHERING;
    r.phase_started = s->now;
    // Every client leaves the line-up; clients in a race or waiting on a track are moved on with a
    // new-race message, while joined clients get the track announcement itself.
    for (int j = 0; j < NET_SLOTS; ++j) {
        ServerClient& c = s->clients[j];
        c.in_lineup = false;
        c.racing_slot = NET_NO_SLOT;
        c.wants_restart = false;
        c.state_fresh = false;
        c.state_tick = -1;
        if (c.state == SCL_RACING || c.state == SCL_TRACK || c.state == SCL_NEW_RACE) {
            c.state = server_client_transition(c.state, SEV_NEW_RACE);
            NetPacket p;
            packet_new_race(&p, r.id);
            server_send(s, c.address, p);
            c.last_new_race_sent = s->now;
        } else if (c.state == SCL_JOINED) {
            NetPacket p;
            packet_track(&p, a);
            server_send(s, c.address, p);
        }
    }
    server_log(s, "race %d announced on %s (%s), the gate drops in %.0f s", r.id, a.track.c_str(),
               a.time_limit ? (std::to_string(s->config.minutes) + " minutes + " + std::to_string(a.laps) + " laps").c_str()
                            : (std::to_string(a.laps) + " laps").c_str(),
               s->config.lobby_seconds);
    return true;
}

// After the winner the others have the grace time of their own race
// clocks (a rider on a slow machine is not cut short by the wall clock),
// but never more than three times that on the wall clock.
bool grace_over(const Server* s)
{
    const ServerRace& r = s->race;
    // Before anyone finished there is no grace time to run out.
    if (r.leader_finished < 0)
        return false;
    // Wall-clock cap: with 30 s of grace the race closes 90 s after the winner at the latest.
    if (s->now - r.leader_finished > 3 * s->config.finish_grace_seconds)
        return true;
    // The race-clock deadline, e.g. 30 s of grace is 3840 ticks after the winner's finish tick.
    int32_t until = r.leader_finish_tick + (int32_t)(s->config.finish_grace_seconds * TICKS);
    for (int j = 0; j < NET_SLOTS; ++j) {
        const ServerClient& c = s->clients[j];
        // Any unfinished rider still racing whose last reported tick lies before the deadline
        // keeps the race open; a client that has reported no state this race holds -1 and counts
        // as before it.
        if (r.rider[j] && c.in_lineup && c.state == SCL_RACING && !r.progress[j].finished && c.state_tick < until)
            return false;
    }
    return true;
}

// Moves the race to running and logs the riders in the order of their slots.
void close_lineup(Server* s)
{
    ServerRace& r = s->race;
    r.phase = RACE_RUNNING;
    r.phase_started = s->now;
    std::string names;
    for (int j = 0; j < NET_SLOTS; ++j)
        if (r.rider[j])
            names += " #" + r.rider_info[j].number + " " + r.rider_info[j].name;
    server_log(s, "race %d on %s starts with %d riders:%s", r.id, r.announce.track.c_str(), r.lineup_count,
               names.c_str());
    // Everyone who acknowledged the track hears the line-up now rather
    // than at his next acknowledgment.
    for (int j = 0; j < NET_SLOTS; ++j)
        if (s->clients[j].state == SCL_TRACK && s->clients[j].acked_race == r.id)
            server_send_lineup(s, j, NET_NO_SLOT);
}

}  // namespace

bool server_track_read(const std::string& name, ServerTrack* out)
{
    // Loaded as a race session loads it (starting gates and all), so that
    // the hash is the clients'.
    Track t;
    t.name = name;
    // The output is written only when the load succeeded, but the loaded track is freed in both
    // cases.
    bool ok = track_load(&t);
    if (ok) {
        out->name = name;
        memcpy(out->hash, t.hash, NET_HASH_BYTES);
        out->course = t.course;
    }
    track_free(&t);
    return ok;
}

// After the first race every announcement moves on to the next track of the rotation.
bool server_race_announce(Server* s) { return announce(s, s->race.rotation >= 0); }

const ServerTrack* server_track_facts(Server* s, const std::string& name) { return facts_of(s, name); }

void server_race_join(Server* s, int slot)
{
    ServerRace& r = s->race;
    ServerClient& c = s->clients[slot];
    // Joining is possible only while gathering and only once per race.
    if (r.phase != RACE_GATHERING || c.in_lineup)
        return;
    c.in_lineup = true;
    // Racing slots follow the order of joining: the first joiner gets 0, the next 1.
    c.racing_slot = r.lineup_count++;
    r.rider[slot] = true;
    r.rider_info[slot] = c.info;
    r.progress[slot] = RaceProgress();
}

void server_race_left(Server* s, int slot)
{
    // The rider's progress stays in the standings; view_of stops counting
    // him for the finish.
    (void)s;
    (void)slot;
}

void server_race_gate(Server* s, int slot, int32_t position, int32_t tick)
{
    ServerRace& r = s->race;
    // Reports are ignored outside a running race, from non-riders, and once the results are final.
    if (r.phase != RACE_RUNNING || !r.rider[slot] || r.timing.results_final)
        return;
    // A tick may lie at most SERVER_GATE_AHEAD_TICKS beyond the server's race tick; later ones are
    // dropped.
    if (position < 0 || position >= GATE_POSITION_MAX || tick < 0 || tick > server_race_tick(s) + SERVER_GATE_AHEAD_TICKS)
        return;
    if (r.progress[slot].finished)
        return;
    TimingView v = view_of(s);
    // The timing clock is moved up to the server tick before the gate is judged, and never moved
    // back.
    r.timing.clock = std::max(r.timing.clock, server_race_tick(s));
    timing_set_gate_time(&r.progress[slot], position, tick);
    TimingResult result = timing_lap_line_check(&v, slot);
    bool final_now = standings_update(&v);
    NetPacket w;
    // One entry with count 1, relayed to every other racing client but not echoed to the sender.
    packet_put_i32(&w, r.id);
    packet_put_i32(&w, 1);
    put_gate_entry(&w, slot, position, tick);
    for (int j = 0; j < NET_SLOTS; ++j)
        if (j != slot && (s->clients[j].state == SCL_RACING))
            server_queue(s, j, REL_GATE_TIME, w.data, w.length);
    if (result == TIMING_FINISHED) {
        int place = 0;
        // The finisher's place is found by scanning the standings; 0 if he is not in them.
        for (int i = 0; i < r.timing.standings_count; ++i)
            if (r.timing.standings[i].slot == slot)
                place = i + 1;
        server_log(s, "finish race %d slot %d #%s %s: place %d at %s", r.id, slot, r.rider_info[slot].number.c_str(),
                   r.rider_info[slot].name.c_str(), place, lap_text(tick - r.timing.start_tick).c_str());
        // Only the first finisher starts the grace time that grace_over measures.
        if (r.leader_finished < 0) {
            r.leader_finished = s->now;
            r.leader_finish_tick = tick;
        }
    }
    if (final_now)
        to_results(s, true);
}

void server_race_send_gate_history(Server* s, int slot)
{
    ServerRace& r = s->race;
    NetPacket w;
    int count = 0;
    // Each message's count is written as 0 when it is started and patched here, low byte first
    // into bytes 4 to 7, before it is queued.
    auto flush = [&]() {
        if (count == 0)
            return;
        uint8_t* n = w.data + 4;
        for (int i = 0; i < 4; ++i)
            n[i] = (uint8_t)((uint32_t)count >> (8 * i));
        server_queue(s, slot, REL_GATE_TIME, w.data, w.length);
        count = 0;
    };
    for (int j = 0; j < NET_SLOTS; ++j) {
        if (j == slot || !r.rider[j])
            continue;
        const RaceProgress& p = r.progress[j];
        for (int pos = 0; pos < p.gates_passed && pos < (int)p.gate_times.size(); ++pos) {
            // Gates the rider passed without a recorded time hold a negative value and are left
            // out.
            if (p.gate_times[(size_t)pos] < 0)
                continue;
            if (count == 0) {
                w = NetPacket();
                packet_put_i32(&w, r.id);
                packet_put_i32(&w, 0);
            }
            put_gate_entry(&w, j, pos, p.gate_times[(size_t)pos]);
            if (++count == GATE_ENTRIES_PER_MESSAGE)
                flush();
        }
    }
    // Sends the last, partly filled message.
    flush();
}

void server_race_step(Server* s)
{
    ServerRace& r = s->race;
    if (r.phase == RACE_IDLE)
        return;
    // With no clients the race goes idle; this function does not start it again.
    if (server_client_count(s) == 0) {
        server_log(s, "nobody left: waiting for riders");
        r.phase = RACE_IDLE;
        return;
    }
    int32_t tick = server_race_tick(s);
    switch (r.phase) {
    case RACE_GATHERING:
        // The line-up stays open until lineup_close_seconds before the gate drop, e.g. start tick
        // 3840 with 5 s closes it at tick 3200.
        if (tick < r.announce.start_tick - (int32_t)(s->config.lineup_close_seconds * TICKS))
            break;
        // The same track is announced again under a new race id.
        if (r.lineup_count == 0) {
            announce(s, false);  // nobody took the track in time: open the line-up again
            break;
        }
        close_lineup(s);  // waiting clients get the line-up at their next acknowledgment
        break;
    case RACE_RUNNING: {
        r.timing.clock = std::max(r.timing.clock, tick);
        TimingView v = view_of(s);
        bool anyone = false;
        // Ends without results when no rider is left in the line-up with a client slot in use.
        for (int j = 0; j < NET_SLOTS; ++j)
            anyone = anyone || (r.rider[j] && s->clients[j].in_lineup && s->clients[j].state != SCL_FREE);
        if (!anyone) {
            to_results(s, false);
            break;
        }
        bool out_of_time = grace_over(s) || s->now - r.epoch > s->config.race_max_minutes * 60;
        // Once time is up nobody is waited for, so standings_update may settle the results with
        // whatever progress exists.
        if (out_of_time)
            for (bool& counts : v.counts_for_finish)
                counts = false;
        if (standings_update(&v)) {
            to_results(s, true);
        } else if (out_of_time) {
            // No gates on this track: nothing can be decided.
            to_results(s, false);
        } else if (r.leader_finished < 0 && r.timing.standings_count > 0 &&
                   r.progress[r.timing.standings[0].slot].finished) {
            r.leader_finished = s->now;
            r.leader_finish_tick = r.timing.standings[0].last_tick;
        }
        break;
    }
    case RACE_RESULTS:
        // After the results pause the rotation moves to the next track.
        if (s->now - r.phase_started >= s->config.results_seconds)
            announce(s, true);
        break;
    case RACE_IDLE:
        break;
    }
}
