// The race-server client: one record per connection, holding the socket,
// the connection state machine, the reliable queues, the race the server
// announced, every other rider's information and ping, and the clock
// bookkeeping. Nothing here is global: a program may run any number of
// clients side by side, each with the session its rider races in.
//
// The connection moves through named states (see the transition table in
// client.cpp): contacting -> sending client information -> track known ->
// receiving rider information -> slot assigned -> racing, and from racing or
// slot assigned through "new race announced" back to "track known". Outside
// racing, each state repeats its request once a second until the server
// answers. A client that hears nothing from its server for ten seconds
// while racing (or in another state whose requests the server always
// answers) reports "Lost contact with the server" and closes.
#pragma once
#include "net/lag.h"
#include "net/packet.h"
#include "net/reliable.h"
#include "net/rider_info.h"
#include "net/udp.h"

#include <cstdint>
#include <string>

struct Session;
struct MessageLog;

enum NetState {
    NET_OFF = -1,              // no socket
    NET_CONTACTING = 0,        // sending the hello
    NET_SENDING_INFO = 3,      // welcomed; sending the client information
    NET_TRACK_KNOWN = 5,       // sending the track acknowledgment
    NET_RIDER_INFO = 7,        // receiving rider information; sending the bike acknowledgment
    NET_SLOT_ASSIGNED = 9,     // session set up; sending ready
    NET_RACING = 11,
    NET_NEW_RACE = 14,         // sending the new-race acknowledgment
    NET_DISCONNECTING = 15,    // sending the disconnect until the server confirms
};

// What arrived and may move the connection on (the transition table's events).
enum NetEvent {
    NEV_WELCOME,
    NEV_TRACK,
    NEV_OTHER_RIDER,
    NEV_SLOT_ASSIGNMENT,
    NEV_CLOCK,            // a clock or states packet
    NEV_NEW_RACE,
    NEV_LEAVE,            // a server message, an error, or the player leaving
    NEV_COUNT
};

// The state a transition leads to, or NET_OFF when the event is not
// accepted in that state.
NetState net_transition(NetState from, NetEvent event);
const char* net_state_name(NetState s);

// What the client knows of another slot of the server race.
struct NetSlot {
    RiderInfo info;
    bool remote = false;        // the server named a rider here for this race
    int last_state_tick = -1;   // tick of the newest state applied (-1 none)
    int ping = 0;               // that rider's ping as the server measured it, ticks
};

struct NetClient {
    // ---- set by the owner ----
    std::string password;       // "" none
    RiderInfo own_info;         // the local rider as the player set him up
    bool own_info_changed = false;  // set by the menus; a racing client sends an update
    bool arcade_on = true;      // the player's "Arcade Physics" choice
    MessageLog* messages = nullptr;  // on-screen message list (may be null: log only)
    LagPool lag;                // "--fake-lag" / "--fake-loss"
    bool record_demo = false;   // the session records its demo
    int local_lineup = 1;       // who rides our slot: LINEUP_HUMAN (the player) or a robot (headless clients)
    int skill = 0;              // robots' racing lines, 0 Novice .. 2 Expert

    // ---- connection ----
    double now = 0;             // real clock of the current pass (messages' expiry)
    UdpSocket socket;
    NetAddress server;
    NetState state = NET_OFF;
    double last_send = 0;       // real clock of the last once-a-second repeat
    double last_pass = 0;       // real clock of the previous pass
    double silence = 0;         // seconds listened since the server's last datagram
    double leave_started = 0;   // real clock the disconnecting state began
    int slot = NET_NO_SLOT;     // ours, from the welcome: 0..39, 40 none
    int32_t connection = 0;     // from the welcome
    int racing_slot = NET_NO_SLOT;  // the start place we ride this race; 40 warm-up / spectating
    int32_t race_id = 0;
    TrackAnnouncement race;     // time limit, laps, start tick, hash, track name
    int highest_info = NET_NO_SLOT;   // highest other-rider slot received, 40 none
    int32_t latest_server_tick = 0;   // 0: no server tick seen yet
    int32_t server_tick_estimate = 0; // advanced by one per pass once above 0
    int ping = 0;                     // own, ticks
    NetSlot slots[NET_SLOTS];
    ReliableQueue outgoing;
    int32_t expected_incoming = 0;
    int last_reported_gates = 0;
    bool arcade_forbidden = false;    // the server said "no_arcade"
    NetPacket last_state;             // racing: the newest rider-state packet sent (length 0: none yet)
    int sessions_started = 0;         // races the connection set the session up for (its owner then
                                      // makes what it keeps beside the session, such as a scene)
    bool rx_error_reported = false;

    // ---- counters for tests and statistics ----
    long long datagrams_in = 0, datagrams_ignored = 0;
    long long bytes_in = 0, bytes_out = 0;
};

// Opens the connection: the target parsed (a "kestrum:" prefix dropped,
// port 19800 unless given) and resolved, a socket opened, the hello sent.
// Failures report "Can't resolve address" or "Can't create socket" and
// leave the client off.
bool net_connect(NetClient* c, const std::string& target, double now);

// The connection step, once per tick before the simulation tick: the
// server tick estimate, the own state into the history ring, every waiting
// datagram, the reliable queue, then the state's repeat (once a second) or,
// racing, gate reports, the rider state every fourth tick and a changed
// rider information (when `may_send_info`: the menus are not on the bike or
// rider screens).
void net_pass(NetClient* c, Session* s, double now, bool may_send_info = true);

// While the program is busy for seconds without passes (a session
// loading, or in kestrum-sim another client's session), the connection
// says it is still there: once a second the state's repeat, or racing the
// newest rider state again. Nothing is received and the session is not
// touched.
void net_keep_alive(NetClient* c, double now);

// Handles one datagram as if it had just arrived from `from`; for the pass
// and for tests.
void net_receive(NetClient* c, Session* s, const NetAddress& from, const uint8_t* data, int length, double now);

// Leaves at once: one disconnect packet, "Disconnecting", the socket closed
// and the whole record reset.
void net_disconnect_now(NetClient* c);
// Leaves politely: the disconnect is repeated until the server confirms.
// A client still contacting leaves at once ("Disconnected").
void net_disconnect_request(NetClient* c);
// "Request Restart": only while racing.
void net_request_restart(NetClient* c);
// Where the chat line's lines go (ui/chat.h's `chat_send`, which keeps the
// spam rule): the outgoing reliable queue once the server has given us a
// slot; null while not connected.
ReliableQueue* net_chat_queue(NetClient* c);

// Whether a socket is open.
bool net_connected(const NetClient* c);
// Connected while not riding in the current race (racing slot 40).
bool net_warmup(const NetClient* c);

// The factor the frame's time step is multiplied by so the local clock
// follows the server's: half speed a second or more ahead, up to four times
// before the start and 12.5 % faster after it when behind. 1 without a socket.
double net_clock_factor(const NetClient* c, int clock, int start_tick);

// The HUD's ping line, "Ping - %dms (%dms offset)"; "" when not connected
// or without a slot.
std::string net_ping_line(const NetClient* c, int clock);

// The race length as the first clock announces it: "%d laps",
// "%d minutes" or "%d minutes + %d laps".
std::string net_race_length_text(int time_limit, int laps);

// Everything back to "not connected" (the socket closed).
void net_reset(NetClient* c);

// Posts a line to the message list and the log.
void net_message(NetClient* c, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
