/*
 * Runs the client side of a networked race as a state machine over UDP. net_connect resolves the
 * server, opens the socket and sends the first hello. Each net_pass then takes in waiting
 * datagrams (through the lag queue when it is active), drops the connection after enough silence,
 * resends one due reliable message and runs the current state's pass function. Outside racing,
 * that function repeats the state's request once a second; while racing, it sends the rider's
 * state and gate reports. net_receive checks each packet's address, race id and allowed transition
 * before it changes the client, and net_reset returns everything to NET_OFF with the socket
 * closed.
 */
#include "net/client.h"

#include "core/message_log.h"
#include "net/client_race.h"
#include "platform/log.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The race runs 128 ticks a second; tick counts become seconds with this, e.g. a ping of 16 ticks
// is 125 ms.
constexpr double TICK = 1.0 / 128;
constexpr double REPEAT_SECONDS = 1.0;
// A server that never confirms a disconnect is given up on after this.
constexpr double LEAVE_SECONDS = 3.0;
// A client that hears nothing from its server for this long in a state
// where every request is answered takes it for gone.
// Only the time it was listening counts: a pass counts for at most a
// quarter of a second, so a game that stood still (loading a track) does
// not blame the server.
constexpr double SILENCE_SECONDS = 10.0;
// A pass that comes 3 seconds after the last one adds only 0.25 to the silence.
constexpr double SILENCE_PASS_MAX = 0.25;
// Datagrams handled in one pass at most, so a flood cannot hold the game.
constexpr int RECEIVE_PER_PASS = 4096;
// Gate positions beyond this are no course's: the entry is dropped.
constexpr int GATE_POSITION_MAX = 1 << 16;

// One row of the table; net_transition returns the target of the first row matching both the state
// and the event.
struct Transition {
    NetState from;
    NetEvent event;
    NetState to;
};

// Every move the connection makes. An event not listed for a state is
// ignored in that state (a packet for another state).
const Transition TRANSITIONS[] = {
    {NET_CONTACTING, NEV_WELCOME, NET_SENDING_INFO},
    {NET_SENDING_INFO, NEV_TRACK, NET_TRACK_KNOWN},
    {NET_NEW_RACE, NEV_TRACK, NET_TRACK_KNOWN},
    {NET_TRACK_KNOWN, NEV_OTHER_RIDER, NET_RIDER_INFO},
    {NET_RIDER_INFO, NEV_OTHER_RIDER, NET_RIDER_INFO},
    {NET_TRACK_KNOWN, NEV_SLOT_ASSIGNMENT, NET_SLOT_ASSIGNED},
    {NET_RIDER_INFO, NEV_SLOT_ASSIGNMENT, NET_SLOT_ASSIGNED},
    {NET_SLOT_ASSIGNED, NEV_CLOCK, NET_RACING},
    {NET_RACING, NEV_CLOCK, NET_RACING},
    {NET_SLOT_ASSIGNED, NEV_NEW_RACE, NET_NEW_RACE},
    {NET_RACING, NEV_NEW_RACE, NET_NEW_RACE},
    {NET_CONTACTING, NEV_LEAVE, NET_DISCONNECTING},
    {NET_SENDING_INFO, NEV_LEAVE, NET_DISCONNECTING},
    {NET_TRACK_KNOWN, NEV_LEAVE, NET_DISCONNECTING},
    {NET_RIDER_INFO, NEV_LEAVE, NET_DISCONNECTING},
    {NET_SLOT_ASSIGNED, NEV_LEAVE, NET_DISCONNECTING},
    {NET_RACING, NEV_LEAVE, NET_DISCONNECTING},
    {NET_NEW_RACE, NEV_LEAVE, NET_DISCONNECTING},
    {NET_DISCONNECTING, NEV_LEAVE, NET_DISCONNECTING},
};

// Leaves the state unchanged and returns false when the table has no move. Only the first entry
// into disconnecting starts the timer, so a repeated leave does not push the 3-second deadline
// back.
bool move(NetClient* c, NetEvent e)
{
    NetState to = net_transition(c->state, e);
    if (to == NET_OFF)
        return false;
    if (to == NET_DISCONNECTING && c->state != NET_DISCONNECTING) {
        c->last_send = -1e9;  // the first disconnect goes out with the next pass
        c->leave_started = c->now;
    }
    c->state = to;
    return true;
}

// Does nothing once the socket is closed. A failed send is reported but not retried, and only
// bytes that went out are counted.
void send(NetClient* c, const NetPacket& p)
{
    if (!udp_is_open(&c->socket))
        return;
    int err = udp_send(&c->socket, c->server, p.data, p.length);
    if (err)
        net_message(c, "sendto error (%.100s)", net_error_name(err));
    else
        c->bytes_out += p.length;
}

// NET_OFF has no NEV_LEAVE row, so leaving does nothing while off.
void leave(NetClient* c) { move(c, NEV_LEAVE); }

// ---- one function per state, run by every pass ----

// States in which the server answers every repeat (a racing server sends
// its clock four times a second). Contacting may go unanswered, and so may
// a track acknowledgment while the server gathers its line-up.
bool expects_answers(NetState s)
{
    return s == NET_SENDING_INFO || s == NET_RIDER_INFO || s == NET_SLOT_ASSIGNED || s == NET_RACING ||
           s == NET_NEW_RACE;
}

// Outside racing a state repeats its request once a second until the
// server answers.
bool repeat_due(NetClient* c)
{
    // Marks the send as made, so call it once per pass at most. Setting last_send to -1e9
    // elsewhere makes the next call true at once.
    if (c->now - c->last_send < REPEAT_SECONDS)
        return false;
    c->last_send = c->now;
    return true;
}

void send_hello(NetClient* c)
{
    NetPacket p;
    // The flag tells the server whether a password proof will follow.
    packet_hello(&p, !c->password.empty());
    net_message(c, "Contacting server\n");
    send(c, p);
}

void pass_contacting(NetClient* c, Session*, bool)
{
    if (repeat_due(c))
        send_hello(c);
}

void pass_sending_info(NetClient* c, Session*, bool)
{
    if (!repeat_due(c))
        return;
    NetPacket p;
    uint8_t proof[4];
    // The proof is worked from the password and the connection number the welcome gave, so this
    // state can only follow a welcome.
    net_password_proof(c->password, c->connection, proof);
    packet_client_info(&p, c->slot, c->connection, proof,
                       rider_info_format(c->own_info, NET_RIDER_INFO_CLIENT_INFO_SPACE));
    net_message(c, "Sending client info\n");
    send(c, p);
}

void pass_track_known(NetClient* c, Session*, bool)
{
    if (!repeat_due(c))
        return;
    NetPacket p;
    packet_race_ack(&p, CPKT_TRACK_ACK, c->slot, c->connection, c->race_id);
    net_message(c, "Sending track acknowledgment\n");
    send(c, p);
}

void pass_rider_info(NetClient* c, Session*, bool)
{
    if (!repeat_due(c))
        return;
    NetPacket p;
    // Acknowledges the highest rider slot received so far; net_receive raises it.
    packet_bike_ack(&p, c->slot, c->connection, c->race_id, c->highest_info);
    net_message(c, "Sending bike acknowledgment %d\n", c->highest_info);
    send(c, p);
}

void pass_slot_assigned(NetClient* c, Session*, bool)
{
    if (!repeat_due(c))
        return;
    NetPacket p;
    // Repeated until the first clock moves the client into racing.
    packet_race_ack(&p, CPKT_READY, c->slot, c->connection, c->race_id);
    send(c, p);
}

void pass_new_race(NetClient* c, Session*, bool)
{
    if (!repeat_due(c))
        return;
    NetPacket p;
    packet_race_ack(&p, CPKT_NEW_RACE_ACK, c->slot, c->connection, c->race_id);
    net_message(c, "Sending restart\n");
    send(c, p);
}

// Repeats the disconnect until the server confirms it, or gives up on a
// server that has gone.
void pass_disconnecting(NetClient* c, Session*, bool)
{
    // Checked before the repeat, so once three seconds have passed since leaving began the client
    // gives up even when a repeat is due.
    if (c->now - c->leave_started >= LEAVE_SECONDS) {
        net_message(c, "Disconnected\n");
        net_reset(c);
        return;
    }
    if (!repeat_due(c))
        return;
    NetPacket p;
    packet_disconnect(&p, c->slot, c->connection);
    net_message(c, "Disconnecting\n");
    send(c, p);
}

// Racing runs every pass: gate reports, the rider's state every fourth
// tick and a changed rider information.
void pass_racing(NetClient* c, Session* s, bool may_send_info)
{
    // While the session has no rider in the own slot, nothing is sent at all, not even a state.
    if (!net_race_has_rider(s, c->slot))
        return;
    int last_tick = 0;
    int gates = net_race_gates_passed(s, c->slot, &last_tick);
    // A change of the count is reported once. Three gates passed sends position 2 with the tick of
    // the last one; a drop to 0 sends nothing but is remembered.
    if (gates != c->last_reported_gates) {
        if (gates > 0) {
            NetPacket w;
            packet_put_i32(&w, c->race_id);
            packet_put_i32(&w, gates - 1);
            packet_put_i32(&w, last_tick);
            // Goes on the reliable queue, so net_pass resends it until the server acknowledges it.
            if (!reliable_queue_add(&c->outgoing, REL_GATE_TIME, w.data, w.length))
                log_printf("Reliable queue full: gate report dropped\n");
        }
        c->last_reported_gates = gates;
    }
    int clock = net_race_clock(s);
    // States go out when the session clock is a multiple of four, about 32 times a second at 128
    // ticks a second.
    if (clock % 4 == 0) {
        uint8_t record[NET_STATE_BYTES];
        net_race_encode(s, c->slot, record);
        NetPacket p;
        packet_rider_state(&p, c->slot, c->connection, c->race_id, c->latest_server_tick, clock, record);
        send(c, p);
        // Kept for net_keep_alive, which resends it while the game cannot run a full pass.
        c->last_state = p;
        c->last_send = c->now;
    }
    // Rider information goes out only when the caller allows it; until then the change stays
    // flagged.
    if (c->own_info_changed && may_send_info) {
        std::string text = rider_info_format(c->own_info, NET_RIDER_INFO_RELIABLE_SPACE);
        reliable_queue_add(&c->outgoing, REL_RIDER_INFO, (const uint8_t*)text.data(), (int)text.size());
        c->own_info_changed = false;
    }
}

// net_state_name shows the name, and net_pass and net_keep_alive run the pass. NET_OFF has no
// entry, so nothing runs while off.
struct StateDef {
    NetState state;
    const char* name;
    void (*pass)(NetClient*, Session*, bool may_send_info);
};

const StateDef STATES[] = {
    {NET_CONTACTING, "contacting", pass_contacting},
    {NET_SENDING_INFO, "sending client information", pass_sending_info},
    {NET_TRACK_KNOWN, "track known", pass_track_known},
    {NET_RIDER_INFO, "receiving rider information", pass_rider_info},
    {NET_SLOT_ASSIGNED, "slot assigned", pass_slot_assigned},
    {NET_RACING, "racing", pass_racing},
    {NET_NEW_RACE, "new race announced", pass_new_race},
    {NET_DISCONNECTING, "disconnecting", pass_disconnecting},
};

// Linear search over the table; null for NET_OFF or any state not listed.
const StateDef* state_def(NetState s)
{
    for (const StateDef& d : STATES)
        if (d.state == s)
            return &d;
    return nullptr;
}

// ---- server packets ----

// Own ping from the clock the server echoes: the ticks since the client sent
// it. 0 echoes nothing; a clock the client can't have sent (one ahead of
// its clock, or longer ago than a ping can say) gives no ping either.
void take_echo(NetClient* c, int clock, int32_t echoed)
{
    if (echoed == 0)
        return;
    // Worked in 64 bits, so clocks near the ends of int cannot overflow. Clock 1000 with an echo
    // of 984 gives 16 ticks.
    int64_t ping = int64_t(clock) - echoed;
    if (ping >= 0 && ping <= NET_PING_MAX)
        c->ping = int(ping);
}

void clock_update(NetClient* c, Session* s, int32_t server_tick, int32_t echoed)
{
    int clock = net_race_clock(s);
    take_echo(c, clock, echoed);
    // A tick no race of a server reaches moves no clock: the local clock
    // must be able to count on from whatever it jumps to.
    bool possible = server_tick >= 0 && server_tick <= NET_TICK_MAX;
    // The first usable tick of a race sets the local clock there; later ticks move only the
    // estimate. A server tick of 0 leaves latest_server_tick at 0, so the next tick jumps the
    // clock again.
    if (possible && c->latest_server_tick == 0) {
        net_race_set_clock(s, server_tick);
        clock = server_tick;
    }
    // The estimate only moves forward on packets; net_pass then adds one per pass.
    if (possible && server_tick > c->latest_server_tick) {
        c->latest_server_tick = server_tick;
        c->server_tick_estimate = server_tick;
    }
    // The race length is shown once, on the clock that takes the client from slot assigned into
    // racing.
    if (c->state == NET_SLOT_ASSIGNED)
        net_message(c, "%s", net_race_length_text(c->race.time_limit, c->race.laps).c_str());
    move(c, NEV_CLOCK);
}

void on_states(NetClient* c, Session* s, const uint8_t* data, int length, const ServerPacket& p)
{
    for (int i = 0; i < p.count; ++i) {
        StateEntry e;
        // A short packet stops at its first missing entry; the entries before it stay applied.
        if (!packet_state_entry(data, length, i, &e)) {
            net_message(c, "State packet too small");
            break;
        }
        // Only other riders that the rider information marked remote and that the session also
        // treats as remote are moved.
        if (e.slot < NET_SLOTS && e.slot != c->slot && c->slots[e.slot].remote && net_race_is_remote(s, e.slot)) {
            NetSlot& slot = c->slots[e.slot];
            // A state no newer than the last one (a late or repeated datagram) is dropped. With
            // the last at tick 400, one at 404 gives a span of 4; a negative last tick gives 0.
            if (e.tick > slot.last_state_tick) {
                int span = slot.last_state_tick < 0 ? 0 : e.tick - slot.last_state_tick;
                // Once a racing slot is known the state moves the rider; in the warm-up it is only
                // noted as heard.
                if (c->racing_slot != NET_NO_SLOT)
                    net_race_apply_state(s, e.slot, e.record, e.tick, span);
                else
                    net_race_heard(s, e.slot, e.tick);
                slot.ping = e.ping;
                slot.last_state_tick = e.tick;
                net_race_history_append(s, e.slot, e.tick, e.record);
            }
        }
        take_echo(c, net_race_clock(s), p.echoed_clock);
    }
    clock_update(c, s, p.server_tick, p.echoed_clock);
}

void on_track(NetClient* c, Session* s, const ServerPacket& p)
{
    // A slot from the welcome is needed. A race id of 0 (none known yet) accepts any track;
    // otherwise only the announced race's track is taken.
    if (c->slot == NET_NO_SLOT || (c->race_id != 0 && c->race_id != p.track.race_id))
        return;
    // Tested before anything changes, so a repeated track announcement in a later state leaves the
    // race as it is.
    if (net_transition(c->state, NEV_TRACK) == NET_OFF)
        return;
    c->race = p.track;
    c->race_id = p.track.race_id;
    if (!net_race_track_known(p.track.track)) {
        net_message(c, "Can't find track '%.150s'\n", p.track.track.c_str());
        leave(c);
        return;
    }
    // Every per-race record is cleared before the track is acknowledged, so nothing from an
    // earlier race carries over.
    for (NetSlot& slot : c->slots)
        slot = NetSlot();
    c->racing_slot = NET_NO_SLOT;
    c->highest_info = NET_NO_SLOT;
    c->server_tick_estimate = 0;
    c->latest_server_tick = 0;
    c->last_reported_gates = 0;
    net_race_history_reset(s);
    move(c, NEV_TRACK);
}

void on_slot_assignment(NetClient* c, Session* s, const ServerPacket& p)
{
    if (p.race_id != c->race_id || net_transition(c->state, NEV_SLOT_ASSIGNMENT) == NET_OFF)
        return;
    NetSlot& own = c->slots[c->slot];
    // The payload is the own rider information as the server recorded it.
    own.info = rider_info_parse((const char*)p.payload, p.payload_length);
    own.remote = false;
    // Ends the warm-up that net_warmup reports.
    c->racing_slot = p.rider_slot;
    move(c, NEV_SLOT_ASSIGNMENT);
    bool set_up = net_race_setup(c, s);
    // Counted even when the setup fails.
    ++c->sessions_started;
    if (!set_up) {
        net_message(c, "Can't load track '%.150s'\n", c->race.track.c_str());
        leave(c);
        return;
    }
    const uint8_t* hash = net_race_track_hash(s);
    // Compared only when the session offers a hash; a mismatch leaves the race.
    if (hash && memcmp(hash, c->race.hash, NET_HASH_BYTES) != 0) {
        net_message(c, "Client track modified - does not match server's track (%.100s)\n", c->race.track.c_str());
        leave(c);
    }
}

void on_gate_times(NetClient* c, Session* s, const uint8_t* payload, int n)
{
    // Layout: race id at 0, entry count at 4, then entries with slot, position and tick at 0, 4
    // and 8.
    if (n < 8 || packet_i32(payload, 0) != c->race_id)
        return;
    int count = packet_i32(payload, 4);
    // The count must fit in the bytes that follow: a payload of 8 plus two and a half entries'
    // bytes allows at most 2.
    if (count < 0 || count > (n - 8) / NET_GATE_ENTRY_BYTES)
        return;
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = payload + 8 + i * NET_GATE_ENTRY_BYTES;
        int slot = packet_i32(e, 0), position = packet_i32(e, 4), tick = packet_i32(e, 8);
        // The own slot is skipped: its gate times come from the local session.
        if (slot < 0 || slot >= NET_SLOTS || slot == c->slot || position < 0 || position >= GATE_POSITION_MAX)
            continue;
        if (!net_race_has_rider(s, slot))
            continue;
        net_race_set_gate_time(s, slot, position, tick);
    }
    // Standings are worked out once, after every entry is applied.
    net_race_standings(s);
}

void on_reliable(NetClient* c, Session* s, const ServerPacket& p)
{
    NetPacket ack;
    // Acknowledged before the duplicate check, so a repeat whose acknowledgment was lost is
    // acknowledged again. reliable_accept decides whether the message is new.
    packet_client_ack(&ack, c->slot, c->connection, p.sequence);
    send(c, ack);
    if (!reliable_accept(&c->expected_incoming, p.sequence))
        return;
    switch (p.subtype) {
    case REL_CHAT:
        // Shown as typed, but without control characters: no one draws
        // over another player's screen with escapes or line breaks.
        net_message(c, "%s", packet_chat_text(p.payload, p.payload_length).c_str());
        break;
    case REL_GATE_TIME:
        on_gate_times(c, s, p.payload, p.payload_length);
        break;
    case REL_KEYWORD: {
        std::string word((const char*)p.payload, (size_t)p.payload_length);
        // The word ends at the first NUL byte in the payload.
        word = word.substr(0, word.find('\0'));
        int32_t race_id = 0;
        int order[NET_SLOTS];
        int count = 0;
        if (packet_results_keyword_read(word, &race_id, order, &count)) {
            // Every gate time of the race came before it on this stream.
            if (race_id == c->race_id && c->state == NET_RACING)
                net_race_results(s, order, count);
        } else if (word == "no_arcade") {
            // The message is shown only when arcade physics was actually in use.
            bool was_on = c->arcade_on && !c->arcade_forbidden;
            c->arcade_forbidden = true;
            net_race_arcade_off(s);
            if (was_on)
                net_message(c, "Arcade physics disabled");
        }
        break;
    }
    default:
        break;
    }
}

}  // namespace

// NET_OFF means no move; callers also use this to test an event without moving.
NetState net_transition(NetState from, NetEvent event)
{
    for (const Transition& t : TRANSITIONS)
        if (t.from == from && t.event == event)
            return t.to;
    return NET_OFF;
}

const char* net_state_name(NetState s)
{
    const StateDef* d = state_def(s);
    return d ? d->name : "off";
}

void net_message(NetClient* c, const char* fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    // Messages longer than the buffer are cut at 1023 characters.
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // With a message log the text goes there stamped with the client's time. Otherwise it goes to
    // the log, with a line break added when it lacks one.
    if (c->messages)
        message_log_add(c->messages, c->now, "%s", buf);
    else
        log_printf("%s%s", buf, (buf[0] && buf[strlen(buf) - 1] == '\n') ? "" : "\n");
}

// Closing the socket first makes every pass, receive and send return early until net_connect. The
// traffic counters, sessions_started, silence and own rider information are left as they were.
void net_reset(NetClient* c)
{
    udp_close(&c->socket);
    c->state = NET_OFF;
    c->slot = NET_NO_SLOT;
    c->connection = 0;
    c->racing_slot = NET_NO_SLOT;
    c->race_id = 0;
    c->race = TrackAnnouncement();
    c->highest_info = NET_NO_SLOT;
    c->latest_server_tick = 0;
    c->server_tick_estimate = 0;
    c->ping = 0;
    for (NetSlot& slot : c->slots)
        slot = NetSlot();
    c->outgoing = ReliableQueue();
    c->expected_incoming = 0;
    c->last_reported_gates = 0;
    c->arcade_forbidden = false;
    c->lag.waiting.clear();
    c->rx_error_reported = false;
    c->last_state = NetPacket();
}

bool net_connect(NetClient* c, const std::string& target, double now)
{
    // A connect while connected drops the old connection without telling its server.
    net_reset(c);
    c->now = now;
    NetTarget t = net_target_parse(target);
    if (!net_resolve(t, &c->server)) {
        net_message(c, "Can't resolve address\n");
        return false;
    }
    int err = udp_open(&c->socket);
    if (err) {
        net_message(c, "Can't create socket\n");
        return false;
    }
    c->state = NET_CONTACTING;
    send_hello(c);
    // The hello just sent counts as the first repeat, so the next one goes a second later.
    c->last_send = c->last_pass = now;
    c->silence = 0;
    return true;
}

void net_receive(NetClient* c, Session* s, const NetAddress& from, const uint8_t* data, int length, double now)
{
    c->now = now;
    ++c->datagrams_in;
    c->bytes_in += length;
    ServerPacket p;
    // Only the server speaks to us: anything from another address or port
    // is somebody else's.
    if (from != c->server || !packet_read_server(data, length, &p)) {
        ++c->datagrams_ignored;
        return;
    }
    // Only a packet that parsed and came from the server resets the silence.
    c->silence = 0;
    switch (p.type) {
    case SPKT_FULL:
        net_message(c, "Server is full\n");
        break;
    case SPKT_WELCOME:
        // A welcome counts only while contacting. Slot and connection are kept even on a version
        // mismatch, so the disconnect that follows names them.
        if (c->state != NET_CONTACTING)
            break;
        c->slot = p.slot;
        c->connection = p.connection;
        if (p.version != NET_SERVER_VERSION) {
            net_message(c, "Server version does not match client version\n");
            leave(c);
            break;
        }
        move(c, NEV_WELCOME);
        c->last_send = -1e9;  // the client information goes out with the next pass
        break;
    case SPKT_TRACK:
        on_track(c, s, p);
        // A track just taken is acknowledged in the next pass rather than a second later.
        if (c->state == NET_TRACK_KNOWN)
            c->last_send = -1e9;
        break;
    case SPKT_OTHER_RIDER:
        if (c->slot == NET_NO_SLOT || p.race_id != c->race_id || p.rider_slot == c->slot ||
            net_transition(c->state, NEV_OTHER_RIDER) == NET_OFF)
            break;
        // Riders are taken only in rising slot order, so a repeat or lower slot is ignored.
        // highest_info is what pass_rider_info acknowledges.
        if (c->highest_info == NET_NO_SLOT || p.rider_slot > c->highest_info) {
            NetSlot& slot = c->slots[p.rider_slot];
            slot.info = rider_info_parse((const char*)p.payload, p.payload_length);
            slot.remote = true;
            c->highest_info = p.rider_slot;
            move(c, NEV_OTHER_RIDER);
        }
        break;
    case SPKT_SLOT:
        on_slot_assignment(c, s, p);
        if (c->state == NET_SLOT_ASSIGNED)
            c->last_send = -1e9;
        break;
    case SPKT_CLOCK:
        if (p.race_id == c->race_id && net_transition(c->state, NEV_CLOCK) != NET_OFF)
            clock_update(c, s, p.server_tick, p.echoed_clock);
        break;
    case SPKT_STATES:
        // States are taken in the same states as clocks: slot assigned and racing.
        if (p.race_id == c->race_id && net_transition(c->state, NEV_CLOCK) != NET_OFF)
            on_states(c, s, data, length, p);
        break;
    case SPKT_UNNAMED:
        break;
    case SPKT_NEW_RACE:
        // Only a newer race counts. Its id is taken here so that its track announcement passes the
        // check in on_track.
        if (p.race_id > c->race_id && net_transition(c->state, NEV_NEW_RACE) != NET_OFF) {
            if (c->state == NET_RACING && c->racing_slot < NET_NO_SLOT)
                net_race_close(s);
            c->race_id = p.race_id;
            // Cleared so net_keep_alive does not resend a state from the old race.
            c->last_state = NetPacket();
            move(c, NEV_NEW_RACE);
            c->last_send = -1e9;
        }
        break;
    case SPKT_DISCONNECTED:
        net_message(c, "Disconnected\n");
        net_reset(c);
        break;
    case SPKT_MESSAGE:
        // A message from the server is shown and then the client leaves.
        net_message(c, "%s", packet_chat_text(p.payload, p.payload_length).c_str());
        leave(c);
        break;
    case SPKT_RELIABLE:
        on_reliable(c, s, p);
        break;
    case SPKT_ACK:
        // The acknowledged message leaves the queue and is not sent again.
        reliable_queue_ack(&c->outgoing, p.sequence);
        break;
    default:
        break;
    }
}

namespace {

// At most RECEIVE_PER_PASS datagrams, and the loop stops as soon as nothing waits or a handled
// packet closed the socket. A receive error is reported once per connection.
void receive_all(NetClient* c, Session* s, double now)
{
    uint8_t buf[NET_DATAGRAM_MAX];
    for (int n = 0; n < RECEIVE_PER_PASS && udp_is_open(&c->socket); ++n) {
        NetAddress from;
        int len = udp_receive(&c->socket, &from, buf, sizeof buf);
        if (len == 0)
            break;
        if (len < 0) {
            if (!c->rx_error_reported)
                net_message(c, "recvfrom error (%.100s)", net_error_name(-len));
            c->rx_error_reported = true;
            break;
        }
        if (lag_active(&c->lag))
            lag_put(&c->lag, now, from, buf, len);
        else
            net_receive(c, s, from, buf, len, now);
    }
    if (!lag_active(&c->lag))
        return;
    LagDatagram d;
    // Held datagrams are handed on once their delay has passed, at the time of this pass.
    while (udp_is_open(&c->socket) && lag_take(&c->lag, now, &d))
        net_receive(c, s, d.from, d.data, d.length, now);
}

}  // namespace

void net_pass(NetClient* c, Session* s, double now, bool may_send_info)
{
    c->now = now;
    if (!udp_is_open(&c->socket))
        return;
    // The estimate starts counting only after the first server tick arrives.
    if (c->server_tick_estimate > 0)
        ++c->server_tick_estimate;
    if (c->racing_slot < NET_NO_SLOT && c->state == NET_RACING && net_race_has_rider(s, c->slot)) {
        uint8_t record[NET_STATE_BYTES];
        net_race_encode(s, c->slot, record);
        // The own state goes into the history before receiving, at the local clock of this pass.
        net_race_history_append(s, c->slot, net_race_clock(s), record);
    }
    receive_all(c, s, now);
    // A handled packet may have reset the client.
    if (!udp_is_open(&c->socket))
        return;
    // A negative gap counts as 0. Passes 0.1 s apart add 0.1 each, so ten seconds of listening are
    // needed before the client gives up.
    c->silence += std::clamp(now - c->last_pass, 0.0, SILENCE_PASS_MAX);
    c->last_pass = now;
    if (expects_answers(c->state) && c->silence >= SILENCE_SECONDS) {
        net_message(c, "Lost contact with the server\n");
        net_reset(c);
        return;
    }
    // At most one reliable message is sent per pass.
    if (const ReliableMessage* m = reliable_queue_due(&c->outgoing, now)) {
        NetPacket p;
        packet_client_reliable(&p, c->slot, c->connection, m->sequence, m->subtype, m->payload.data(),
                               (int)m->payload.size());
        send(c, p);
    }
    if (const StateDef* d = state_def(c->state))
        d->pass(c, s, may_send_info);
}

// Keeps the server answering while the game cannot run net_pass. Nothing is received here, and the
// silence does not grow.
void net_keep_alive(NetClient* c, double now)
{
    c->now = now;
    if (!udp_is_open(&c->socket) || now - c->last_send < REPEAT_SECONDS)
        return;
    if (c->state == NET_RACING) {
        // The server hears our rider where he last was; it takes no state
        // twice, so nothing moves.
        if (c->last_state.length > 0) {
            // The last state is resent as it was, never one built from the session.
            send(c, c->last_state);
            c->last_send = now;
        }
        return;
    }
    // Every other state's pass sends only its repeat, which needs no
    // session (and the one loading must not be touched).
    if (const StateDef* d = state_def(c->state))
        d->pass(c, nullptr, false);
}

// Sends one disconnect without waiting for an answer, then resets whatever the send did.
void net_disconnect_now(NetClient* c)
{
    if (udp_is_open(&c->socket)) {
        NetPacket p;
        packet_disconnect(&p, c->slot, c->connection);
        int err = udp_send(&c->socket, c->server, p.data, p.length);
        if (err)
            net_message(c, "sendto error (%.100s)", net_error_name(err));
        else
            net_message(c, "Disconnecting\n");
    }
    net_reset(c);
}

void net_disconnect_request(NetClient* c)
{
    if (!udp_is_open(&c->socket))
        return;
    // While contacting, the server has given no slot yet, so the client drops at once instead of
    // repeating a disconnect.
    if (c->state == NET_CONTACTING) {
        net_message(c, "Disconnected\n");
        net_reset(c);
        return;
    }
    leave(c);
}

void net_request_restart(NetClient* c)
{
    if (!udp_is_open(&c->socket) || c->state != NET_RACING)
        return;
    NetPacket p;
    packet_restart(&p, c->slot, c->connection);
    send(c, p);
    net_message(c, "Requesting restart\n");
}

ReliableQueue* net_chat_queue(NetClient* c)
{
    // Null until a welcome gives a slot, and after a reset.
    return udp_is_open(&c->socket) && c->slot != NET_NO_SLOT ? &c->outgoing : nullptr;
}

bool net_connected(const NetClient* c) { return udp_is_open(&c->socket); }

bool net_warmup(const NetClient* c) { return net_connected(c) && c->racing_slot == NET_NO_SLOT; }

double net_clock_factor(const NetClient* c, int clock, int start_tick)
{
    if (!net_connected(c))
        return 1.0;
    // d is how many seconds the local clock is behind the estimate, less one tick; negative when
    // it is ahead.
    double d = (double(c->server_tick_estimate) - clock - 1) * TICK;
    // Ahead: the clock slows to between 0.5 and 1, e.g. d = -0.5 gives 0.75, and a second or more
    // ahead gives 0.5.
    if (d < 0)
        return 0.5 + 0.5 * std::clamp(d + 1, 0.0, 1.0);
    if (clock < start_tick)
        return 1 + 3 * std::clamp(d, 0.0, 1.0);
    // After the start, at most 1.125 from 16 ticks behind on: estimate 1000 with clock 991 gives d
    // = 8 ticks and 1.0625.
    return 1 + 0.125 * std::clamp(8 * d, 0.0, 1.0);
}

std::string net_ping_line(const NetClient* c, int clock)
{
    if (!net_connected(c) || c->slot == NET_NO_SLOT)
        return "";
    char buf[96];
    // The offset is between clocks that may each be anywhere in an int.
    double offset_ms = std::clamp((double(c->server_tick_estimate) - clock) * TICK * 1000, -1e9, 1e9);
    std::snprintf(buf, sizeof buf, "Ping - %dms (%dms offset)", (int)(c->ping * TICK * 1000), (int)offset_ms);
    return buf;
}

std::string net_race_length_text(int time_limit, int laps)
{
    // Rounded to whole minutes: 23040 ticks are 180 seconds, so 3 minutes.
    int minutes = (int)std::floor(time_limit * TICK / 60 + 0.5);
    char buf[64];
    if (time_limit == 0)
        std::snprintf(buf, sizeof buf, "%d laps", laps);
    else if (laps == 0)
        std::snprintf(buf, sizeof buf, "%d minutes", minutes);
    else
        std::snprintf(buf, sizeof buf, "%d minutes + %d laps", minutes, laps);
    return buf;
}
