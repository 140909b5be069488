// The race-server protocol's datagrams, both ways: one datagram per message,
// the first byte its type, every other integer a 32-bit little-endian
// two's-complement value at a fixed offset. Texts run to the end of the
// datagram without a terminator.
//
// Encoders write a whole datagram into a NetPacket. Decoders check the
// datagram's length before every read and refuse a packet that is too
// short for its layout or whose slot, count or length field is out of
// range, so nothing a peer sends is read past its end.
#pragma once
#include <cstdint>
#include <string>

constexpr int NET_DEFAULT_PORT = 19800;
constexpr int NET_DATAGRAM_MAX = 1023;      // datagrams are read up to this size
constexpr int NET_CLIENT_VERSION = 6;       // sent in the hello
constexpr int NET_SERVER_VERSION = 4;       // the welcome must carry this
constexpr int NET_SLOTS = 40;
constexpr int NET_NO_SLOT = 40;             // "none" for slots and racing slots
constexpr int NET_STATE_BYTES = 39;         // one version-5 rider state record
constexpr int NET_STATE_ENTRY_BYTES = 47;   // word, tick, record
constexpr int NET_STATES_HEADER = 17;       // type, race id, tick, echo, count
constexpr int NET_STATES_MAX = (NET_DATAGRAM_MAX - NET_STATES_HEADER) / NET_STATE_ENTRY_BYTES;  // 21
constexpr int NET_HASH_BYTES = 20;
constexpr int NET_CLIENT_INFO_HEADER = 41;
constexpr int NET_RELIABLE_HEADER_CLIENT = 14;
constexpr int NET_RELIABLE_HEADER_SERVER = 6;
constexpr int NET_GATE_ENTRY_BYTES = 12;
constexpr int NET_PING_MAX = (1 << 26) - 1;  // ticks: the most a states entry's ping can say
// The latest server tick a client follows (about 97 days of one race at 128
// ticks a second); beyond it the local clock could not count on.
constexpr int32_t NET_TICK_MAX = 1 << 30;

// Client to server.
enum ClientPacketType {
    CPKT_HELLO = 0,
    CPKT_CLIENT_INFO = 3,
    CPKT_TRACK_ACK = 5,
    CPKT_BIKE_ACK = 7,
    CPKT_READY = 9,
    CPKT_RIDER_STATE = 11,
    CPKT_RESTART = 13,
    CPKT_NEW_RACE_ACK = 14,
    CPKT_DISCONNECT = 15,
    CPKT_RELIABLE = 17,
    CPKT_ACK = 18,
};

// Server to client.
enum ServerPacketType {
    SPKT_FULL = 1,
    SPKT_WELCOME = 2,
    SPKT_TRACK = 4,
    SPKT_OTHER_RIDER = 6,
    SPKT_SLOT = 8,
    SPKT_CLOCK = 10,
    SPKT_STATES = 11,
    SPKT_UNNAMED = 13,
    SPKT_NEW_RACE = 14,
    SPKT_DISCONNECTED = 15,
    SPKT_MESSAGE = 16,
    SPKT_RELIABLE = 17,
    SPKT_ACK = 18,
};

// Subtypes of reliable messages.
enum ReliableSubtype {
    REL_RIDER_INFO = 3,    // client: the rider information text changed
    REL_CHAT = 19,         // both ways: a chat line
    REL_GATE_TIME = 21,    // client: race id, position, tick; server: race id, count, entries
    REL_KEYWORD = 24,      // server: a keyword such as "no_arcade"
};

// Payload limits of the client's reliable texts.
constexpr int NET_RIDER_INFO_RELIABLE_SPACE = 465;
constexpr int NET_CHAT_MAX = 466;
constexpr int NET_RIDER_INFO_CLIENT_INFO_SPACE = 982;

// One datagram being built. Bytes past NET_DATAGRAM_MAX are dropped and
// flagged; encoders never get there with texts cut to their limits.
struct NetPacket {
    uint8_t data[NET_DATAGRAM_MAX];
    int length = 0;         // bytes written, 0..NET_DATAGRAM_MAX
    bool overflow = false;  // something did not fit and was left out
};

void packet_put_u8(NetPacket* p, int v);
void packet_put_i32(NetPacket* p, int32_t v);
void packet_put_bytes(NetPacket* p, const void* bytes, int n);

// The 32-bit little-endian value at an offset; the caller has checked the length.
int32_t packet_i32(const uint8_t* data, int offset);

// ---- client to server ----

void packet_hello(NetPacket* p, bool password_set);
void packet_client_info(NetPacket* p, int slot, int32_t connection, const uint8_t proof[4], const std::string& text);
// Track acknowledgment, ready and new-race acknowledgment share one layout.
void packet_race_ack(NetPacket* p, ClientPacketType type, int slot, int32_t connection, int32_t race_id);
void packet_bike_ack(NetPacket* p, int slot, int32_t connection, int32_t race_id, int highest);
void packet_rider_state(NetPacket* p, int slot, int32_t connection, int32_t race_id, int32_t server_tick_seen,
                        int32_t client_clock, const uint8_t record[NET_STATE_BYTES]);
void packet_restart(NetPacket* p, int slot, int32_t connection);
void packet_disconnect(NetPacket* p, int slot, int32_t connection);
void packet_client_reliable(NetPacket* p, int slot, int32_t connection, int32_t sequence, int subtype,
                            const uint8_t* payload, int n);
void packet_client_ack(NetPacket* p, int slot, int32_t connection, int32_t sequence);

// A client packet as the server reads it. Which fields mean something
// depends on the type.
struct ClientPacket {
    int type = -1;
    int32_t slot = 0;           // claimed slot (not yet checked against the sender)
    int32_t connection = 0;
    bool password_set = false;  // hello
    int32_t version = 0;        // hello: the client's protocol version
    uint8_t proof[4] = {0};     // client information
    int32_t race_id = 0;        // acks, ready, rider state
    int32_t highest = 0;        // bike ack: highest rider-information slot received (40 none)
    int32_t server_tick = 0;    // rider state: latest server tick the client saw
    int32_t client_clock = 0;   // rider state
    const uint8_t* record = nullptr;  // rider state: 39 bytes inside the datagram
    int32_t sequence = 0;       // reliable, ack
    int subtype = 0;            // reliable
    const uint8_t* payload = nullptr; int payload_length = 0;  // reliable payload, client-info text
};

// False for an unknown type or a datagram too short for its type's layout.
// The returned pointers point into data.
bool packet_read_client(const uint8_t* data, int length, ClientPacket* out);

// ---- server to client ----

void packet_server_full(NetPacket* p);
void packet_welcome(NetPacket* p, int slot, int32_t connection, int32_t version);
struct TrackAnnouncement {
    int32_t race_id = 0;
    int32_t time_limit = 0;     // ticks, 0 none
    int32_t laps = 0;
    int32_t start_tick = 0;     // on the server's clock
    uint8_t hash[NET_HASH_BYTES] = {0};
    std::string track;          // folder name
};
void packet_track(NetPacket* p, const TrackAnnouncement& t);
void packet_other_rider(NetPacket* p, int32_t race_id, int slot, const std::string& text);
void packet_slot_assignment(NetPacket* p, int32_t race_id, int racing_slot, const std::string& text);
void packet_clock(NetPacket* p, int32_t race_id, int32_t server_tick, int32_t echoed_clock);
struct StateEntry {
    int slot;                   // 0..39
    int ping;                   // that rider's ping, ticks (26 bits)
    int32_t tick;
    uint8_t record[NET_STATE_BYTES];
};
// At most NET_STATES_MAX entries fit; the rest are left out.
void packet_states(NetPacket* p, int32_t race_id, int32_t server_tick, int32_t echoed_clock,
                   const StateEntry* entries, int count);
void packet_new_race(NetPacket* p, int32_t race_id);
void packet_disconnected(NetPacket* p);
void packet_message(NetPacket* p, const std::string& text);
void packet_server_reliable(NetPacket* p, int32_t sequence, int subtype, const uint8_t* payload, int n);
void packet_server_ack(NetPacket* p, int32_t sequence);

// A server packet as the client reads it.
struct ServerPacket {
    int type = -1;
    int32_t slot = 0;            // welcome: the client's slot
    int32_t connection = 0;      // welcome
    int32_t version = 0;         // welcome
    TrackAnnouncement track;     // track
    int32_t race_id = 0;         // other rider, slot, clock, states, new race
    int32_t rider_slot = 0;      // other rider: 0..39; slot assignment: racing slot 0..40
    int32_t server_tick = 0;     // clock, states
    int32_t echoed_clock = 0;    // clock, states
    int32_t count = 0;           // states: entries claimed, 0..NET_SLOTS
    int32_t sequence = 0;        // reliable, ack
    int subtype = 0;             // reliable
    const uint8_t* payload = nullptr; int payload_length = 0;  // reliable payload, texts
};

// False for an unknown type, a datagram too short for its header, or a
// slot or count out of range. A states packet's entries are read one by
// one with packet_state_entry.
bool packet_read_server(const uint8_t* data, int length, ServerPacket* out);

// Entry i of a states packet: false when the datagram ends before it or
// the entry names a slot beyond the last (40..63 fit in its six bits).
bool packet_state_entry(const uint8_t* data, int length, int i, StateEntry* out);

// The text of a chat line (reliable subtype 19) or of a server's message,
// as it may be shown or logged: up to the first zero byte, with every control character
// (bytes below 32 and 127) left out, so a peer's escape codes and line
// breaks cannot draw over anyone's screen or log.
std::string packet_chat_text(const uint8_t* payload, int n);

// The server's results of a race as a keyword (reliable subtype 24), sent
// after every gate time of that race, so a client holding it holds every
// report the server judged by: "results RACE SLOT SLOT ..." with the race
// id and the riders' slots first to last. A client that knows no such
// keyword ignores it.
std::string packet_results_keyword(int32_t race_id, const int* slots, int count);
// Reads one: false unless it is a results keyword with a race id and at
// most NET_SLOTS distinct slots 0..39 (slots then holds *count of them).
bool packet_results_keyword_read(const std::string& word, int32_t* race_id, int slots[NET_SLOTS], int* count);

// The proof of a password for a connection value: the RIPEMD-160 digest of
// the password's bytes followed by the connection (4 bytes little-endian);
// its bytes 3, 2, 1, 0 in that order. Four zeros without a password.
void net_password_proof(const std::string& password, int32_t connection, uint8_t out[4]);
