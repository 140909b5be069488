// The race server: welcomes clients, runs one race after another on a
// rotation of tracks, relays every rider's states to the others, decides
// standings and results from the riders' gate reports, relays chat.
//
// It is built to run unattended on a public address: nothing is kept for
// an address until it has proven it receives our datagrams (the welcome's
// connection value is a keyed digest of the address, the slot and the
// minute, so a hello costs no memory); no reply before that is larger than
// the datagram that caused it; every address and every client has a
// datagram budget; every queue and text a client can grow is bounded; a
// datagram whose slot, connection or source address do not match a client
// is ignored.
#pragma once
#include "net/packet.h"
#include "net/reliable.h"
#include "net/rider_info.h"
#include "net/udp.h"
#include "race/timing.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ServerConfig {
    int port = NET_DEFAULT_PORT;
    uint32_t bind_ip = 0;              // 0: every interface
    std::vector<std::string> tracks;   // the rotation, at least one
    int laps = 3;                      // laps, or laps after the time limit
    int minutes = 0;                   // time limit; 0 races by laps
    std::string password;              // "" none
    int max_clients = NET_SLOTS;       // 1..40
    bool no_arcade = false;            // tell clients "no_arcade"
    double lobby_seconds = 15;         // from a race's announcement to its start
    double lineup_close_seconds = 10;  // the line-up closes this long before the start (the riders' time to load the track)
    double results_seconds = 10;       // from the results to the next race's announcement
    double idle_seconds = 30;          // a client not heard from this long is dropped
    double finish_grace_seconds = 120; // after the winner, the others have this long of their race clocks
    double race_max_minutes = 60;      // a race that never ends is ended after this
};

// How far ahead of the race clock a gate report's tick may be (a client's
// clock runs a little ahead of ours); one further ahead waits its turn.
constexpr int SERVER_GATE_AHEAD_TICKS = 128;

// The per-address datagram budget: a token bucket per address, in a fixed
// table (an address whose entry is taken over starts afresh).
constexpr int GUARD_TABLE_SIZE = 4096;
struct GuardEntry {
    uint64_t key = 0;         // address (ip << 16 | port) + 1, 0 unused
    double packets = 0;       // tokens for any datagram
    double hellos = 0;        // tokens for connection attempts
    double updated = 0;       // real clock of the last refill
};
struct ServerGuard {
    std::vector<GuardEntry> table = std::vector<GuardEntry>(GUARD_TABLE_SIZE);
    uint8_t secret[32] = {0}; // keys the connection values; random per run
    double offered[NET_SLOTS] = {}; // real clock each slot was last offered in a welcome
    long long dropped = 0;    // datagrams refused by a budget
};

// One client's connection as the server sees it.
enum ServerClientState {
    SCL_FREE,        // slot unused
    SCL_JOINED,      // client information accepted; the track is sent in reply
    SCL_TRACK,       // acknowledged the race's track; rider information and the slot follow
    SCL_RACING,      // ready: receives clocks and states
    SCL_NEW_RACE,    // a new race is announced until the client acknowledges it
};

enum ServerClientEvent {
    SEV_INFO,            // client information with a valid connection value and password
    SEV_TRACK_ACK,       // track or bike acknowledgment of the current race
    SEV_READY,
    SEV_NEW_RACE,        // the server moves to a new race
    SEV_NEW_RACE_ACK,
    SEV_COUNT
};

// The state a client moves to, SCL_FREE when the event is ignored there.
ServerClientState server_client_transition(ServerClientState from, ServerClientEvent e);

struct ServerClient {
    ServerClientState state = SCL_FREE;
    NetAddress address;
    int32_t connection = 0;
    RiderInfo info;
    std::string info_text;         // as the client sent it, at most 982 bytes
    double joined = 0, last_heard = 0;  // real clock
    double budget = 0;             // datagram tokens of this client
    double budget_updated = 0;
    int32_t acked_race = 0;        // the race whose track it acknowledged
    bool in_lineup = false;        // rides in the current race
    int racing_slot = NET_NO_SLOT; // its place on the gate, 40 spectating
    ReliableQueue outgoing;
    int32_t expected_incoming = 0;
    int32_t client_clock = 0;      // the newest clock it sent (echoed back)
    int ping = 0;                  // ticks, from the server tick it last saw
    double last_clock_sent = 0;
    double last_chat = -1e9;
    double last_new_race_sent = -1e9;
    bool wants_restart = false;
    bool told_no_arcade = false;
    // Its newest state, waiting to be relayed to the others.
    bool state_fresh = false;
    int32_t state_tick = -1;
    uint8_t record[NET_STATE_BYTES] = {0};
};

enum RacePhase {
    RACE_IDLE,       // nobody connected: no race runs
    RACE_GATHERING,  // announced; riders acknowledging the track join the line-up
    RACE_RUNNING,    // line-up closed; the gate drops at the start tick
    RACE_RESULTS,    // decided; the next race is announced after a pause
};

struct ServerRace {
    RacePhase phase = RACE_IDLE;
    int32_t id = 0;                // grows with every race
    int rotation = -1;             // index into the track rotation
    TrackAnnouncement announce;    // what the track packet says
    double epoch = 0;              // real clock at tick 0 of this race
    double phase_started = 0;      // real clock the phase began
    double leader_finished = -1;   // real clock the winner finished, -1 not yet
    int32_t leader_finish_tick = -1; // race tick the winner finished at, -1 not yet
    int lineup_count = 0;          // racing slots handed out
    GateCourse course;
    RaceTiming timing;
    RaceProgress progress[NET_SLOTS];
    bool rider[NET_SLOTS] = {};    // the slot rode in this race (its progress counts)
    RiderInfo rider_info[NET_SLOTS];
};

struct ServerStats {
    long long datagrams_in = 0, datagrams_out = 0, bytes_in = 0, bytes_out = 0;
    long long ignored = 0;         // malformed, for a wrong client, or out of place
    long long states_relayed = 0;  // state entries sent
};

// What a track of the rotation contributes to a race.
struct ServerTrack {
    std::string name;
    uint8_t hash[NET_HASH_BYTES] = {0};
    GateCourse course;
};

struct Server {
    ServerConfig config;
    std::vector<ServerTrack> tracks;   // read as they come round, kept for the server's life
    UdpSocket socket;
    ServerGuard guard;
    ServerClient clients[NET_SLOTS];
    ServerRace race;
    ServerStats stats;
    FILE* log = stdout;            // one line per join, leave, race start and result
    double now = 0;                // real clock of the current step
};

// Opens the socket and reads every track of the rotation (its hash and
// gates). False with the reason in *error.
bool server_open(Server* s, std::string* error);
void server_close(Server* s);

// Handles one datagram from an address (the socket's reader calls it; so do tests).
void server_receive(Server* s, const NetAddress& from, const uint8_t* data, int length);

// Reads every waiting datagram (at most `limit`); the count read.
int server_read_socket(Server* s, int limit);

// The per-tick work: states relayed, clocks, reliable repeats, idle
// clients dropped, the race's phases.
void server_tick(Server* s);

// The race clock now.
int32_t server_race_tick(const Server* s);

// Ends the server: every client is told it is disconnected.
void server_shutdown(Server* s);

// Number of clients in any state but free.
int server_client_count(const Server* s);

// The connection value a welcome to this address and slot carries in the
// given minute; never 0.
int32_t server_connection_value(const ServerGuard* g, const NetAddress& a, int slot, int64_t minute);

// Budget checks (true: let the datagram through): any datagram of an
// address, connection attempts of an address.
bool guard_allow_packet(ServerGuard* g, const NetAddress& a, double now);
bool guard_allow_hello(ServerGuard* g, const NetAddress& a, double now);

// Rider information for every other rider of the line-up above `highest`
// (40: all of them), then the slot assignment once the client has them all.
void server_send_lineup(Server* s, int slot, int highest);

// Sends a datagram to an address (counted).
void server_send(Server* s, const NetAddress& to, const NetPacket& p);

// One line of the log, prefixed with the date and time and written without
// control characters (riders choose their names).
void server_log(Server* s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// ---- the race (server_race.cpp) ----

// A track's name, hash and course, loaded as a race session loads it (so
// the hash is the one clients compute). False when it can't be loaded.
bool server_track_read(const std::string& name, ServerTrack* out);

// Announces the next race of the rotation: a new id, the track loaded for
// its hash and gates, the line-up open. Clients racing the old race are
// told of the new one. False when the track can't be loaded.
bool server_race_announce(Server* s);
// A track's hash and gates, read the first time it is asked for and kept;
// null when it can't be loaded.
const ServerTrack* server_track_facts(Server* s, const std::string& name);
// Adds a client to the line-up while it is open.
void server_race_join(Server* s, int slot);
// A gate report from a rider of the race.
void server_race_gate(Server* s, int slot, int32_t position, int32_t tick);
// The race's phases, once per tick.
void server_race_step(Server* s);
// A rider of the race left.
void server_race_left(Server* s, int slot);
// Queues the race's gate times so far for a client that joins late.
void server_race_send_gate_history(Server* s, int slot);
// Queues a reliable message to one client (false when its queue is full).
bool server_queue(Server* s, int slot, int subtype, const uint8_t* payload, int n);
// A chat line from the server to every client.
void server_say(Server* s, const std::string& text);
