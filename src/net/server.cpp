/*
 * Runs the race server's network side. server_read_socket feeds datagrams to server_receive, which
 * sends those whose slot, connection and address match a client through that client's token budget
 * to on_client_packet. Everything else goes through the per-address guard to the hello or
 * new-client handlers. Each client's state changes only through client_move and the
 * CLIENT_TRANSITIONS table. server_tick drops idle clients, relays rider states, resends the head
 * reliable message and new-race notices, then steps the race. Connection values are keyed hashes
 * of address, slot and minute, so nothing is stored between the welcome and the client
 * information; server_open must fill the secret and open the socket first.
 */
#include "net/server.h"

#include "files/ripemd160.h"
#include "platform/clock.h"
#include "track/track.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <sys/random.h>

namespace {

// The race clock runs at 128 ticks a second; server_race_tick divides elapsed seconds by this.
constexpr double TICK = 1.0 / 128;
// Budgets: tokens a second and the most that can be saved up.
constexpr double CLIENT_RATE = 200, CLIENT_BURST = 400;          // a client sends 32 states a second
constexpr double ADDRESS_RATE = 50, ADDRESS_BURST = 100;         // datagrams of unknown senders
constexpr double HELLO_RATE = 4, HELLO_BURST = 8;                // connection attempts
constexpr double CLOCK_EVERY = 0.25;      // a racing client hears the clock at least this often
constexpr double CHAT_SECONDS = 2;        // one chat line per client this often
constexpr int GATE_POSITION_MAX = 1 << 16;
constexpr double OFFER_SECONDS = 2;       // a slot offered this recently is offered again only when none is older

struct ClientTransition {
    ServerClientState from;
    ServerClientEvent event;
    ServerClientState to;
};

// Any pair not listed is refused: server_client_transition returns SCL_FREE and client_move
// changes nothing. A ready in SCL_JOINED, for example, is ignored.
const ClientTransition CLIENT_TRANSITIONS[] = {
    {SCL_FREE, SEV_INFO, SCL_JOINED},
    {SCL_JOINED, SEV_TRACK_ACK, SCL_TRACK},
    {SCL_TRACK, SEV_TRACK_ACK, SCL_TRACK},
    {SCL_TRACK, SEV_READY, SCL_RACING},
    {SCL_TRACK, SEV_NEW_RACE, SCL_NEW_RACE},
    {SCL_RACING, SEV_NEW_RACE, SCL_NEW_RACE},
    {SCL_NEW_RACE, SEV_NEW_RACE, SCL_NEW_RACE},
    {SCL_NEW_RACE, SEV_NEW_RACE_ACK, SCL_JOINED},
};

bool client_move(ServerClient* c, ServerClientEvent e)
{
    ServerClientState to = server_client_transition(c->state, e);
    // SCL_FREE is never a target in the table, so it can stand for "no transition".
    if (to == SCL_FREE)
        return false;
    c->state = to;
    return true;
}

// Packs address and port into one key, plus one so the all-zero address does not give key 0.
uint64_t address_key(const NetAddress& a) { return (((uint64_t)a.ip << 16) | a.port) + 1; }

GuardEntry* guard_entry(ServerGuard* g, const NetAddress& a, double now)
{
    uint64_t key = address_key(a);
    uint64_t h = key * 0x9e3779b97f4a7c15ull;
    // The multiply spreads the key and the top 12 bits pick an entry. A different address landing
    // on the same entry takes it over with full budgets, so the table acts as a direct-mapped
    // cache.
    GuardEntry& e = g->table[(size_t)(h >> 52) % GUARD_TABLE_SIZE];
    if (e.key != key) {
        e.key = key;
        e.packets = ADDRESS_BURST;
        e.hellos = HELLO_BURST;
        e.updated = now;
    }
    // Refills for the time since the last use; std::max guards against a clock that moved back.
    // After 0.1 s, for example, packets gain 5 and hellos gain 0.4.
    double dt = std::max(0.0, now - e.updated);
    e.packets = std::min(ADDRESS_BURST, e.packets + dt * ADDRESS_RATE);
    e.hellos = std::min(HELLO_BURST, e.hellos + dt * HELLO_RATE);
    e.updated = now;
    return &e;
}

bool take_token(double* tokens)
{
    if (*tokens < 1)
        return false;
    *tokens -= 1;
    return true;
}

std::string who(const ServerClient& c)
{
    return "#" + c.info.number + " " + c.info.name + " (" + c.info.bike + ")";
}

std::string payload_text(const uint8_t* p, int n)
{
    // The text is cut at the first zero byte; a negative n gives an empty text.
    std::string t((const char*)p, (size_t)std::max(n, 0));
    return t.substr(0, t.find('\0'));
}

void drop_client(Server* s, int slot, const char* why)
{
    // The slot is reset to defaults last, which frees it. The log line and server_race_left run
    // before that, while the address and rider info are still there.
    ServerClient& c = s->clients[slot];
    NetPacket p;
    packet_disconnected(&p);
    server_send(s, c.address, p);
    server_log(s, "leave slot %d %s %s: %s", slot, net_address_text(c.address).c_str(), who(c).c_str(), why);
    server_race_left(s, slot);
    c = ServerClient();
}

void send_track(Server* s, int slot)
{
    NetPacket p;
    packet_track(&p, s->race.announce);
    server_send(s, s->clients[slot].address, p);
}

void send_clock(Server* s, int slot)
{
    ServerClient& c = s->clients[slot];
    NetPacket p;
    packet_clock(&p, s->race.id, server_race_tick(s), c.client_clock);
    server_send(s, c.address, p);
    c.last_clock_sent = s->now;
}

void send_new_race(Server* s, int slot)
{
    ServerClient& c = s->clients[slot];
    NetPacket p;
    packet_new_race(&p, s->race.id);
    server_send(s, c.address, p);
    c.last_new_race_sent = s->now;
}

}  // namespace

void server_send_lineup(Server* s, int slot, int highest)
{
    ServerClient& c = s->clients[slot];
    // last_other is the highest slot holding another rider; it decides below whether the client
    // already holds every other rider's info.
    int last_other = -1;
    for (int j = 0; j < NET_SLOTS; ++j)
        if (j != slot && s->race.rider[j])
            last_other = j;
    for (int j = 0; j < NET_SLOTS; ++j) {
        // Skips the client's own slot, empty slots, and slots up to highest that the client
        // reports it already received; NET_NO_SLOT means none was received, so all are sent.
        if (j == slot || !s->race.rider[j] || (highest != NET_NO_SLOT && j <= highest))
            continue;
        NetPacket p;
        // NET_DATAGRAM_MAX - 9 is the room left after the type, race id and slot.
        packet_other_rider(&p, s->race.id, j, rider_info_format(s->race.rider_info[j], NET_DATAGRAM_MAX - 9));
        server_send(s, c.address, p);
    }
    // The slot assignment goes out only once the client holds every other rider: either none
    // exists or highest reaches last_other. Otherwise it waits for a later bike ack whose highest
    // does.
    bool has_all = last_other < 0 || (highest != NET_NO_SLOT && highest >= last_other);
    if (!has_all)
        return;
    NetPacket p;
    packet_slot_assignment(&p, s->race.id, c.in_lineup ? c.racing_slot : NET_NO_SLOT,
                           rider_info_format(c.info, NET_DATAGRAM_MAX - 9));
    server_send(s, c.address, p);
}

namespace {

void on_hello(Server* s, const NetAddress& from, const ClientPacket& p)
{
    // A wrong version gets a message instead of a welcome, and no slot is offered.
    if (p.version != NET_CLIENT_VERSION) {
        NetPacket m;
        packet_message(&m, "Bad version\n");  // no longer than the hello
        server_send(s, from, m);
        return;
    }
    // The free slot offered least recently, so clients saying hello at the
    // same moment are not all offered one slot (nothing is kept per hello:
    // only when each slot was last offered).
    int slot = -1, oldest = -1;
    // Takes the first free slot not offered within OFFER_SECONDS, else the free slot with the
    // oldest offer. With slots 0 and 1 free, offered 1 s and 5 s ago, slot 1 is picked.
    for (int j = 0; j < std::clamp(s->config.max_clients, 1, NET_SLOTS) && slot < 0; ++j) {
        if (s->clients[j].state != SCL_FREE)
            continue;
        if (s->now - s->guard.offered[j] >= OFFER_SECONDS)
            slot = j;
        else if (oldest < 0 || s->guard.offered[j] < s->guard.offered[oldest])
            oldest = j;
    }
    if (slot < 0)
        slot = oldest;
    NetPacket r;
    if (slot < 0) {
        packet_server_full(&r);
    } else {
        s->guard.offered[slot] = s->now;
        // The connection value depends on the whole minute of the server clock; on_new_client also
        // accepts the previous minute's value.
        int64_t minute = (int64_t)(s->now / 60);
        packet_welcome(&r, slot, server_connection_value(&s->guard, from, slot, minute), NET_SERVER_VERSION);
    }
    server_send(s, from, r);
}

// Client information from an address we hold nothing for: its connection
// value must be the one its welcome carried.
void on_new_client(Server* s, const NetAddress& from, const ClientPacket& p)
{
    int slot = p.slot;
    // The slot comes from the packet, so it is bounded before being used as an index.
    if (slot < 0 || slot >= std::clamp(s->config.max_clients, 1, NET_SLOTS))
        return;
    int64_t minute = (int64_t)(s->now / 60);
    // Accepting the previous minute lets a welcome sent just before a minute boundary still work.
    // Any other value is counted and dropped with no reply.
    if (p.connection != server_connection_value(&s->guard, from, slot, minute) &&
        p.connection != server_connection_value(&s->guard, from, slot, minute - 1)) {
        ++s->stats.ignored;
        return;
    }
    NetPacket m;
    // Another client took the slot after this one's welcome.
    if (s->clients[slot].state != SCL_FREE) {
        packet_message(&m, "Server is busy, try again\n");
        server_send(s, from, m);
        return;
    }
    uint8_t proof[4];
    net_password_proof(s->config.password, p.connection, proof);
    if (memcmp(proof, p.proof, 4) != 0) {
        packet_message(&m, "Wrong password\n");
        server_send(s, from, m);
        server_log(s, "refused %s: wrong password", net_address_text(from).c_str());
        return;
    }
    ServerClient& c = s->clients[slot];
    // Resetting first clears everything the slot's previous client left.
    c = ServerClient();
    client_move(&c, SEV_INFO);
    c.address = from;
    c.connection = p.connection;
    // The text is cut to NET_RIDER_INFO_CLIENT_INFO_SPACE bytes and at any zero byte.
    c.info_text = payload_text(p.payload, std::min(p.payload_length, NET_RIDER_INFO_CLIENT_INFO_SPACE));
    c.info = rider_info_parse(c.info_text.data(), (int)c.info_text.size());
    c.joined = c.last_heard = c.budget_updated = s->now;
    c.budget = CLIENT_BURST;
    server_log(s, "join slot %d %s %s", slot, net_address_text(from).c_str(), who(c).c_str());
    // When an idle race cannot be announced, the client stays joined without a track; a repeated
    // client info in SCL_JOINED sends the track later.
    if (s->race.phase == RACE_IDLE && !server_race_announce(s))
        return;
    send_track(s, slot);
}

void on_chat(Server* s, int slot, const ClientPacket& p)
{
    ServerClient& c = s->clients[slot];
    // Lines within CHAT_SECONDS of the last one are dropped, even though they were already
    // acknowledged and accepted.
    if (s->now < c.last_chat + CHAT_SECONDS)
        return;
    c.last_chat = s->now;
    std::string text = packet_chat_text(p.payload, std::min(p.payload_length, NET_CHAT_MAX));
    if (text.empty())
        return;
    // Cleaned whole, the rider's name too: the log and every screen show
    // it as typed but without control characters.
    std::string line = (c.info.name.empty() ? "#" + c.info.number : c.info.name) + ": " + text;
    line = packet_chat_text((const uint8_t*)line.data(), (int)line.size());
    server_log(s, "chat slot %d %s", slot, line.c_str());
    server_say(s, line);
}

// A gate report whose tick the race clock has not reached yet (a client
// running ahead after this server stalled): it is neither acknowledged nor
// taken, so the client repeats it until its time has come, rather than
// having it acknowledged and lost.
bool gate_report_early(const Server* s, const ServerClient& c, const ClientPacket& p)
{
    // The payload holds the race id at 0, the position at 4 and the tick at 8. Only the next
    // expected sequence is held back, so a repeat of a taken report is still acknowledged.
    return p.subtype == REL_GATE_TIME && p.sequence == c.expected_incoming && p.payload_length >= 12 &&
           packet_i32(p.payload, 0) == s->race.id && packet_i32(p.payload, 8) > server_race_tick(s) + SERVER_GATE_AHEAD_TICKS;
}

void on_reliable(Server* s, int slot, const ClientPacket& p)
{
    ServerClient& c = s->clients[slot];
    // Returning before the ack leaves the sequence unacknowledged, so the client sends it again
    // later.
    if (gate_report_early(s, c, p))
        return;
    NetPacket ack;
    // The ack goes out before reliable_accept, so a repeat whose first ack was lost is
    // acknowledged again.
    packet_server_ack(&ack, p.sequence);
    server_send(s, c.address, ack);
    if (!reliable_accept(&c.expected_incoming, p.sequence))
        return;
    switch (p.subtype) {
    case REL_CHAT:
        on_chat(s, slot, p);
        break;
    case REL_GATE_TIME:
        // A gate time counts only for the current race and only from a rider with a place in the
        // lineup.
        if (p.payload_length >= 12 && packet_i32(p.payload, 0) == s->race.id && c.in_lineup)
            server_race_gate(s, slot, packet_i32(p.payload, 4), packet_i32(p.payload, 8));
        break;
    case REL_RIDER_INFO:
        c.info_text = payload_text(p.payload, std::min(p.payload_length, NET_RIDER_INFO_RELIABLE_SPACE));
        c.info = rider_info_parse(c.info_text.data(), (int)c.info_text.size());
        break;
    default:
        break;
    }
}

void on_restart(Server* s, int slot)
{
    ServerClient& c = s->clients[slot];
    // Only a racing client in a running race can ask, and each counts once until the next race
    // resets the flag.
    if (c.state != SCL_RACING || s->race.phase != RACE_RUNNING || c.wants_restart)
        return;
    c.wants_restart = true;
    int want = 0, racing = 0;
    for (const ServerClient& o : s->clients) {
        racing += o.state == SCL_RACING;
        want += o.state == SCL_RACING && o.wants_restart;
    }
    char line[96];
    std::snprintf(line, sizeof line, "Restart requested (%d of %d)", want, racing);
    server_say(s, line);
    // A strict majority is needed: 2 of 4 is not enough, while 3 of 4 or 2 of 3 is. Announcing
    // starts a new race.
    if (want * 2 > racing) {
        server_log(s, "race %d restarted at the riders' request", s->race.id);
        server_race_announce(s);
    }
}

void on_rider_state(Server* s, int slot, const ClientPacket& p)
{
    ServerClient& c = s->clients[slot];
    if (c.state != SCL_RACING || p.race_id != s->race.id)
        return;
    c.client_clock = p.client_clock;
    // A server tick of 0 means none seen yet. The ping is the difference in ticks, clamped to fit
    // the 26-bit field.
    if (p.server_tick > 0)
        c.ping = std::clamp(server_race_tick(s) - p.server_tick, 0, NET_PING_MAX);
    // Spectators update only clock and ping. A state not newer than the last one kept is dropped,
    // so a reordered datagram cannot roll a rider back.
    if (!c.in_lineup || p.client_clock <= c.state_tick)
        return;
    c.state_tick = p.client_clock;
    memcpy(c.record, p.record, NET_STATE_BYTES);
    c.state_fresh = true;
}

// A datagram from a client whose slot, connection and address all match.
void on_client_packet(Server* s, int slot, const ClientPacket& p)
{
    ServerClient& c = s->clients[slot];
    c.last_heard = s->now;
    switch (p.type) {
    case CPKT_CLIENT_INFO:
        // A repeated client info from a joined client gets the track again.
        if (c.state == SCL_JOINED)
            send_track(s, slot);
        break;
    case CPKT_TRACK_ACK:
    case CPKT_BIKE_ACK: {
        // An ack naming another race never moves the client to SCL_TRACK.
        if (p.race_id != s->race.id) {
            // Still joining a race that has ended: let it set that one up
            // as a spectator, then tell it of the new one.
            if (c.state == SCL_TRACK || c.state == SCL_NEW_RACE) {
                NetPacket a;
                packet_slot_assignment(&a, p.race_id, NET_NO_SLOT, rider_info_format(c.info, NET_DATAGRAM_MAX - 9));
                server_send(s, c.address, a);
                client_move(&c, SEV_NEW_RACE);
                send_new_race(s, slot);
            }
            break;
        }
        // Refused outside SCL_JOINED and SCL_TRACK, for example by a racing client.
        if (!client_move(&c, SEV_TRACK_ACK))
            break;
        c.acked_race = p.race_id;
        if (s->race.phase == RACE_GATHERING)
            server_race_join(s, slot);
        else
            server_send_lineup(s, slot, p.type == CPKT_BIKE_ACK ? p.highest : NET_NO_SLOT);
        break;
    }
    case CPKT_READY:
        if (p.race_id != s->race.id) {
            if (c.state == SCL_NEW_RACE)
                send_new_race(s, slot);
            break;
        }
        // A repeated ready from a racing client only gets the clock again.
        if (c.state == SCL_RACING) {
            send_clock(s, slot);
            break;
        }
        if (!client_move(&c, SEV_READY))
            break;
        send_clock(s, slot);
        server_race_send_gate_history(s, slot);
        // The no_arcade keyword is queued at most once per connection, since the flag lives in the
        // client record that a rejoin resets.
        if (s->config.no_arcade && !c.told_no_arcade) {
            server_queue(s, slot, REL_KEYWORD, (const uint8_t*)"no_arcade", 9);
            c.told_no_arcade = true;
        }
        break;
    case CPKT_RIDER_STATE:
        on_rider_state(s, slot, p);
        break;
    case CPKT_RESTART:
        on_restart(s, slot);
        break;
    case CPKT_NEW_RACE_ACK:
        // Only an ack for the current race returns the client to joined and starts it over with
        // the track.
        if (p.race_id == s->race.id && client_move(&c, SEV_NEW_RACE_ACK))
            send_track(s, slot);
        break;
    case CPKT_DISCONNECT:
        drop_client(s, slot, "left");
        break;
    case CPKT_RELIABLE:
        on_reliable(s, slot, p);
        break;
    case CPKT_ACK:
        reliable_queue_ack(&c.outgoing, p.sequence);
        break;
    default:
        break;
    }
}

// Sends every racing client the states that arrived since the last tick
// from the other riders of the race, or the clock now and then.
void relay_states(Server* s)
{
    // Collects each racing client's state received since the last relay; clearing state_fresh
    // makes each state go out once.
    StateEntry fresh[NET_SLOTS];
    int count = 0;
    for (int j = 0; j < NET_SLOTS; ++j) {
        ServerClient& c = s->clients[j];
        if (c.state != SCL_RACING || !c.state_fresh)
            continue;
        StateEntry& e = fresh[count++];
        e.slot = j;
        e.ping = c.ping;
        e.tick = c.state_tick;
        memcpy(e.record, c.record, NET_STATE_BYTES);
        c.state_fresh = false;
    }
    int32_t tick = server_race_tick(s);
    for (int i = 0; i < NET_SLOTS; ++i) {
        ServerClient& c = s->clients[i];
        if (c.state != SCL_RACING)
            continue;
        StateEntry mine[NET_SLOTS];
        int n = 0;
        // Each client receives the other riders' states, never its own.
        for (int k = 0; k < count; ++k)
            if (fresh[k].slot != i)
                mine[n++] = fresh[k];
        // Sends up to NET_STATES_MAX entries per datagram: 30 others, for example, go as 21 then
        // 9. A states packet carries the tick and echo, so it counts as a clock sent.
        for (int at = 0; at < n; at += NET_STATES_MAX) {
            NetPacket p;
            int part = std::min(NET_STATES_MAX, n - at);
            packet_states(&p, s->race.id, tick, c.client_clock, mine + at, part);
            server_send(s, c.address, p);
            s->stats.states_relayed += part;
            c.last_clock_sent = s->now;
        }
        // A racing client that got no states packet within CLOCK_EVERY gets a clock packet.
        if (s->now - c.last_clock_sent >= CLOCK_EVERY)
            send_clock(s, i);
    }
}

}  // namespace

ServerClientState server_client_transition(ServerClientState from, ServerClientEvent e)
{
    // Linear search of the table; a pair not found gives SCL_FREE, meaning refused.
    for (const ClientTransition& t : CLIENT_TRANSITIONS)
        if (t.from == from && t.event == e)
            return t.to;
    return SCL_FREE;
}

int32_t server_connection_value(const ServerGuard* g, const NetAddress& a, int slot, int64_t minute)
{
    Ripemd160 r;
    ripemd160_init(&r);
    // Hashing the secret first means the value cannot be computed without it. Then come 15 bytes:
    // ip 4, port 2, slot 1, minute 8.
    ripemd160_update(&r, g->secret, sizeof g->secret);
    uint8_t buf[18];
    for (int i = 0; i < 4; ++i)
        buf[i] = (uint8_t)(a.ip >> (8 * i));
    buf[4] = (uint8_t)a.port;
    buf[5] = (uint8_t)(a.port >> 8);
    buf[6] = (uint8_t)slot;
    for (int i = 0; i < 8; ++i)
        buf[7 + i] = (uint8_t)((uint64_t)minute >> (8 * i));
    ripemd160_update(&r, buf, 15);
    unsigned char d[20];
    ripemd160_final(&r, d);
    int32_t v = packet_i32(d, 0);
    // The value is never 0; a zero word becomes 1.
    return v == 0 ? 1 : v;
}

bool guard_allow_packet(ServerGuard* g, const NetAddress& a, double now)
{
    bool ok = take_token(&guard_entry(g, a, now)->packets);
    // Refusals of both kinds add to the shared dropped counter.
    g->dropped += !ok;
    return ok;
}

bool guard_allow_hello(ServerGuard* g, const NetAddress& a, double now)
{
    bool ok = take_token(&guard_entry(g, a, now)->hellos);
    g->dropped += !ok;
    return ok;
}

void server_log(Server* s, const char* fmt, ...)
{
    if (!s->log)
        return;
    char stamp[32];
    time_t t = time(nullptr);
    struct tm tm;
    gmtime_r(&t, &tm);
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    va_list ap, again;
    va_start(ap, fmt);
    va_copy(again, ap);
    // The first vsnprintf only measures. va_copy is needed because measuring uses up ap.
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string line((size_t)std::max(n, 0) + 1, '\0');
    std::vsnprintf(&line[0], line.size(), fmt, again);
    va_end(again);
    // Riders' names, numbers and bikes are theirs to choose: the line is
    // written without control characters, so no escape code or line break
    // of theirs reaches the operator's terminal or forges a log line.
    line = packet_chat_text((const uint8_t*)line.data(), n > 0 ? n : 0);
    std::fprintf(s->log, "[%s] %s\n", stamp, line.c_str());
    std::fflush(s->log);
}

void server_send(Server* s, const NetAddress& to, const NetPacket& p)
{
    // Only successful sends are counted; a failed send is otherwise silent.
    if (udp_send(&s->socket, to, p.data, p.length) == 0) {
        ++s->stats.datagrams_out;
        s->stats.bytes_out += p.length;
    }
}

bool server_open(Server* s, std::string* error)
{
    if (s->config.tracks.empty()) {
        *error = "no track to race on";
        return false;
    }
    // All names are checked before any track is loaded.
    for (const std::string& t : s->config.tracks)
        if (track_find(t.c_str()) < 0) {
            *error = "no track named '" + t + "'";
            return false;
        }
    // Every track of the rotation is read now: a broken one is found at
    // once, and announcing a race never waits for a track to load.
    s->tracks.clear();
    for (const std::string& t : s->config.tracks) {
        // A track named more than once in the rotation is loaded once.
        bool known = false;
        for (const ServerTrack& k : s->tracks)
            known = known || k.name == t;
        ServerTrack f;
        if (known)
            continue;
        if (!server_track_read(t, &f)) {
            *error = "can't load track '" + t + "'";
            return false;
        }
        s->tracks.push_back(std::move(f));
    }
    // A short read from getrandom fails the open instead of leaving part of the secret unset.
    if (getrandom(s->guard.secret, sizeof s->guard.secret, 0) != (ssize_t)sizeof s->guard.secret) {
        *error = "no random numbers for the connection values";
        return false;
    }
    int err = udp_open(&s->socket, s->config.bind_ip, s->config.port);
    if (err) {
        *error = std::string("can't open UDP port ") + std::to_string(s->config.port) + " (" + net_error_name(err) + ")";
        return false;
    }
    s->now = clock_seconds(clock_now());
    return true;
}

void server_close(Server* s) { udp_close(&s->socket); }

int32_t server_race_tick(const Server* s)
{
    if (s->race.phase == RACE_IDLE)
        return 0;
    // Whole ticks since the race's epoch; 0 while idle.
    return (int32_t)((s->now - s->race.epoch) / TICK);
}

int server_client_count(const Server* s)
{
    int n = 0;
    for (const ServerClient& c : s->clients)
        n += c.state != SCL_FREE;
    return n;
}

void server_receive(Server* s, const NetAddress& from, const uint8_t* data, int length)
{
    ++s->stats.datagrams_in;
    s->stats.bytes_in += length;
    if (length < 1)
        return;
    int type = data[0];
    // A datagram of a known client: its slot, connection and address match.
    if (type != CPKT_HELLO && length >= 9) {
        int32_t slot = packet_i32(data, 1), connection = packet_i32(data, 5);
        if (slot >= 0 && slot < NET_SLOTS) {
            ServerClient& c = s->clients[slot];
            if (c.state != SCL_FREE && c.connection == connection && c.address == from) {
                // Refills the client's budget for the elapsed time. Every datagram costs a token,
                // even one that then fails to decode.
                c.budget = std::min(CLIENT_BURST, c.budget + (s->now - c.budget_updated) * CLIENT_RATE);
                c.budget_updated = s->now;
                ClientPacket p;
                if (!take_token(&c.budget)) {
                    ++s->guard.dropped;
                } else if (packet_read_client(data, length, &p)) {
                    on_client_packet(s, slot, p);
                } else {
                    ++s->stats.ignored;
                }
                // Known clients never touch the per-address guard.
                return;
            }
        }
    }
    // Anything else is from an address we hold nothing for.
    if (!guard_allow_packet(&s->guard, from, s->now))
        return;
    ClientPacket p;
    if ((type != CPKT_HELLO && type != CPKT_CLIENT_INFO) || !packet_read_client(data, length, &p)) {
        ++s->stats.ignored;
        return;
    }
    // Both kinds then also pay a hello token, which limits connection attempts per address.
    if (!guard_allow_hello(&s->guard, from, s->now))
        return;
    if (type == CPKT_HELLO)
        on_hello(s, from, p);
    else
        on_new_client(s, from, p);
}

int server_read_socket(Server* s, int limit)
{
    uint8_t buf[NET_DATAGRAM_MAX];
    int n = 0;
    // Handles at most limit datagrams per call and stops at the first empty or failed read;
    // returns how many were handled.
    for (; n < limit; ++n) {
        NetAddress from;
        int len = udp_receive(&s->socket, &from, buf, sizeof buf);
        if (len <= 0)
            break;
        server_receive(s, from, buf, len);
    }
    return n;
}

bool server_queue(Server* s, int slot, int subtype, const uint8_t* payload, int n)
{
    return reliable_queue_add(&s->clients[slot].outgoing, subtype, payload, n);
}

void server_say(Server* s, const std::string& text)
{
    // Cut to NET_CHAT_MAX; a client whose queue is full misses the line.
    std::string t = text.substr(0, NET_CHAT_MAX);
    for (int j = 0; j < NET_SLOTS; ++j)
        if (s->clients[j].state != SCL_FREE)
            server_queue(s, j, REL_CHAT, (const uint8_t*)t.data(), (int)t.size());
}

void server_tick(Server* s)
{
    for (int j = 0; j < NET_SLOTS; ++j) {
        ServerClient& c = s->clients[j];
        // Dropping first frees timed-out slots before states are relayed.
        if (c.state != SCL_FREE && s->now - c.last_heard > s->config.idle_seconds)
            drop_client(s, j, "timed out");
    }
    relay_states(s);
    for (int j = 0; j < NET_SLOTS; ++j) {
        ServerClient& c = s->clients[j];
        if (c.state == SCL_FREE)
            continue;
        // At most one reliable message per client per tick, always the head.
        if (const ReliableMessage* m = reliable_queue_due(&c.outgoing, s->now)) {
            NetPacket p;
            packet_server_reliable(&p, m->sequence, m->subtype, m->payload.data(), (int)m->payload.size());
            server_send(s, c.address, p);
        }
        // The new-race notice repeats every second until the client acknowledges it.
        if (c.state == SCL_NEW_RACE && s->now - c.last_new_race_sent >= 1.0)
            send_new_race(s, j);
    }
    // The race steps after the relay, so states sent this tick carry the tick from before the
    // step.
    server_race_step(s);
}

void server_shutdown(Server* s)
{
    for (int j = 0; j < NET_SLOTS; ++j)
        if (s->clients[j].state != SCL_FREE)
            drop_client(s, j, "server shut down");
}
