/*
 * Encodes and decodes the race protocol's datagrams and a few texts that travel inside them. Every
 * encoder resets a NetPacket through start, writes the type byte and then appends fields with
 * packet_put_u8, packet_put_i32 and packet_put_bytes, which write integers low byte first and set
 * the overflow flag instead of writing past the buffer. The two decoders look up or check the
 * least length each type's layout needs before reading fields with packet_i32. They fill a
 * ClientPacket or ServerPacket whose record and payload pointers point into the caller's buffer.
 * The rest are helpers: state entries read one at a time, the password proof, cleaned chat text
 * and the results keyword.
 */
#include "net/packet.h"

#include "files/ripemd160.h"

#include <algorithm>
#include <cstring>

void packet_put_u8(NetPacket* p, int v)
{
    // Once the buffer is full, further bytes are dropped and length stays at NET_DATAGRAM_MAX;
    // only the overflow flag records that the datagram is cut short.
    if (p->length >= NET_DATAGRAM_MAX) {
        p->overflow = true;
        return;
    }
    p->data[p->length++] = (uint8_t)v;
}

void packet_put_i32(NetPacket* p, int32_t v)
{
    // Casting to unsigned first keeps the shifts defined for negative values: -2 becomes
    // 0xFFFFFFFE and is written FE FF FF FF, low byte first.
    uint32_t u = (uint32_t)v;
    for (int i = 0; i < 4; ++i)
        packet_put_u8(p, (int)((u >> (8 * i)) & 0xff));
}

void packet_put_bytes(NetPacket* p, const void* bytes, int n)
{
    // A copy larger than the space left is cut to that space, so the bytes that fit still land and
    // overflow is set.
    int room = NET_DATAGRAM_MAX - p->length;
    if (n > room) {
        p->overflow = true;
        n = room;
    }
    if (n > 0)
        memcpy(p->data + p->length, bytes, (size_t)n);
    // std::max keeps a negative n from shrinking length.
    p->length += std::max(n, 0);
}

int32_t packet_i32(const uint8_t* data, int offset)
{
    // Reverses packet_put_i32, lowest byte first; it reads four bytes from offset with no bounds
    // check of its own.
    uint32_t u = (uint32_t)data[offset] | ((uint32_t)data[offset + 1] << 8) | ((uint32_t)data[offset + 2] << 16) |
                 ((uint32_t)data[offset + 3] << 24);
    return (int32_t)u;
}

namespace {

// Every encoder begins here, and resetting length and overflow lets one NetPacket be reused for
// successive datagrams.
void start(NetPacket* p, int type)
{
    p->length = 0;
    p->overflow = false;
    packet_put_u8(p, type);
}

// Every client packet except the hello shares this layout: type at 0, slot at 1..4 and connection
// at 5..8, so the fields that follow start at offset 9.
void header(NetPacket* p, int type, int slot, int32_t connection)
{
    start(p, type);
    packet_put_i32(p, slot);
    packet_put_i32(p, connection);
}

void put_text(NetPacket* p, const std::string& text)
{
    // No length or terminator is written; the receiver takes the text as running to the end of the
    // datagram.
    packet_put_bytes(p, text.data(), (int)text.size());
}

// The length each client packet type needs at least, -1 for unknown types.
int client_min_length(int type)
{
    // The counts follow the encoders. The hello is 1 + 1 + 3 + 4 + 4 = 13 bytes. Race acks,
    // restart and ack are the 9-byte header plus one word (13), the bike ack adds a second word
    // (17), and rider state adds three words before the record (21).
    switch (type) {
    case CPKT_HELLO: return 13;
    case CPKT_CLIENT_INFO: return NET_CLIENT_INFO_HEADER;
    case CPKT_TRACK_ACK: case CPKT_READY: case CPKT_NEW_RACE_ACK: case CPKT_RESTART: case CPKT_ACK: return 13;
    case CPKT_BIKE_ACK: return 17;
    case CPKT_RIDER_STATE: return 21 + NET_STATE_BYTES;
    case CPKT_DISCONNECT: return 9;
    case CPKT_RELIABLE: return NET_RELIABLE_HEADER_CLIENT;
    default: return -1;
    }
}

}  // namespace

// ---- client to server ----

void packet_hello(NetPacket* p, bool password_set)
{
    // Layout: type, password flag at 1, three pad bytes, a reserved word at 5 and the version at
    // 9, giving the 13 bytes the decoder requires.
    start(p, CPKT_HELLO);
    packet_put_u8(p, password_set ? 1 : 0);
    for (int i = 0; i < 3; ++i)
        packet_put_u8(p, 0);
    packet_put_i32(p, 0);  // reserved
    packet_put_i32(p, NET_CLIENT_VERSION);
}

void packet_client_info(NetPacket* p, int slot, int32_t connection, const uint8_t proof[4], const std::string& text)
{
    header(p, CPKT_CLIENT_INFO, slot, connection);
    packet_put_bytes(p, proof, 4);
    // Pads from offset 13 (the 9-byte header plus the 4-byte proof) up to NET_CLIENT_INFO_HEADER,
    // where the text begins; with the header at 41 that is 28 zero bytes.
    for (int i = 13; i < NET_CLIENT_INFO_HEADER; ++i)
        packet_put_u8(p, 0);  // reserved
    put_text(p, text);
}

void packet_race_ack(NetPacket* p, ClientPacketType type, int slot, int32_t connection, int32_t race_id)
{
    // The caller picks the type among track ack, ready and new-race ack; the decoder reads the
    // race id of each at offset 9.
    header(p, type, slot, connection);
    packet_put_i32(p, race_id);
}

void packet_bike_ack(NetPacket* p, int slot, int32_t connection, int32_t race_id, int highest)
{
    header(p, CPKT_BIKE_ACK, slot, connection);
    packet_put_i32(p, race_id);
    packet_put_i32(p, highest);
}

void packet_rider_state(NetPacket* p, int slot, int32_t connection, int32_t race_id, int32_t server_tick_seen,
                        int32_t client_clock, const uint8_t record[NET_STATE_BYTES])
{
    header(p, CPKT_RIDER_STATE, slot, connection);
    packet_put_i32(p, race_id);
    packet_put_i32(p, server_tick_seen);
    packet_put_i32(p, client_clock);
    packet_put_bytes(p, record, NET_STATE_BYTES);
}

void packet_restart(NetPacket* p, int slot, int32_t connection)
{
    header(p, CPKT_RESTART, slot, connection);
    // Fills offsets 9..12 so the packet meets the 13-byte minimum; packet_read_client reads
    // nothing from them.
    packet_put_u8(p, 1);
    for (int i = 0; i < 3; ++i)
        packet_put_u8(p, 0);
}

void packet_disconnect(NetPacket* p, int slot, int32_t connection)
{
    header(p, CPKT_DISCONNECT, slot, connection);
}

void packet_client_reliable(NetPacket* p, int slot, int32_t connection, int32_t sequence, int subtype,
                            const uint8_t* payload, int n)
{
    header(p, CPKT_RELIABLE, slot, connection);
    packet_put_i32(p, sequence);
    packet_put_u8(p, subtype);
    // The payload length is not written; the receiver takes it as the datagram length minus
    // NET_RELIABLE_HEADER_CLIENT (14 = 9 header + 4 sequence + 1 subtype).
    packet_put_bytes(p, payload, n);
}

void packet_client_ack(NetPacket* p, int slot, int32_t connection, int32_t sequence)
{
    header(p, CPKT_ACK, slot, connection);
    packet_put_i32(p, sequence);
}

bool packet_read_client(const uint8_t* data, int length, ClientPacket* out)
{
    *out = ClientPacket();
    // out was reset just above, so a refused datagram leaves type -1 and the other defaults. No
    // encoder writes more than NET_DATAGRAM_MAX bytes, so a longer length is refused.
    if (length < 1 || length > NET_DATAGRAM_MAX)
        return false;
    int type = data[0];
    int need = client_min_length(type);
    // Unknown types (-1) and datagrams that are too short are refused alike; a 16-byte bike ack,
    // for example, fails against its 17.
    if (need < 0 || length < need)
        return false;
    out->type = type;
    // The hello has no slot or connection; its version sits at 9, after the flag, the pads and the
    // reserved word.
    if (type == CPKT_HELLO) {
        out->password_set = data[1] != 0;
        out->version = packet_i32(data, 9);
        return true;
    }
    out->slot = packet_i32(data, 1);
    out->connection = packet_i32(data, 5);
    switch (type) {
    case CPKT_CLIENT_INFO:
        memcpy(out->proof, data + 9, 4);
        out->payload = data + NET_CLIENT_INFO_HEADER;
        // This is never negative, because the length was checked against the header. The pointer
        // lives only as long as the caller's buffer.
        out->payload_length = length - NET_CLIENT_INFO_HEADER;
        break;
    case CPKT_TRACK_ACK: case CPKT_READY: case CPKT_NEW_RACE_ACK:
        out->race_id = packet_i32(data, 9);
        break;
    case CPKT_BIKE_ACK:
        out->race_id = packet_i32(data, 9);
        out->highest = packet_i32(data, 13);
        // Both ends are accepted: 0..NET_SLOTS-1 name a slot and NET_NO_SLOT (40) means none was
        // received.
        if (out->highest < 0 || out->highest > NET_NO_SLOT)
            return false;
        break;
    case CPKT_RIDER_STATE:
        out->race_id = packet_i32(data, 9);
        out->server_tick = packet_i32(data, 13);
        out->client_clock = packet_i32(data, 17);
        // The minimum length 21 + NET_STATE_BYTES guarantees the full record is inside the
        // datagram.
        out->record = data + 21;
        break;
    case CPKT_RELIABLE:
        out->sequence = packet_i32(data, 9);
        out->subtype = data[13];
        out->payload = data + NET_RELIABLE_HEADER_CLIENT;
        out->payload_length = length - NET_RELIABLE_HEADER_CLIENT;
        break;
    case CPKT_ACK:
        out->sequence = packet_i32(data, 9);
        break;
    // Disconnect and restart carry nothing past the header that is read here.
    default:
        break;
    }
    return true;
}

// ---- server to client ----

void packet_server_full(NetPacket* p) { start(p, SPKT_FULL); }

void packet_welcome(NetPacket* p, int slot, int32_t connection, int32_t version)
{
    start(p, SPKT_WELCOME);
    packet_put_i32(p, slot);
    packet_put_i32(p, connection);
    packet_put_i32(p, version);
}

void packet_track(NetPacket* p, const TrackAnnouncement& t)
{
    start(p, SPKT_TRACK);
    packet_put_i32(p, t.race_id);
    packet_put_i32(p, t.time_limit);
    packet_put_i32(p, t.laps);
    packet_put_i32(p, t.start_tick);
    packet_put_bytes(p, t.hash, NET_HASH_BYTES);
    put_text(p, t.track);
}

void packet_other_rider(NetPacket* p, int32_t race_id, int slot, const std::string& text)
{
    start(p, SPKT_OTHER_RIDER);
    packet_put_i32(p, race_id);
    packet_put_i32(p, slot);
    put_text(p, text);
}

void packet_slot_assignment(NetPacket* p, int32_t race_id, int racing_slot, const std::string& text)
{
    start(p, SPKT_SLOT);
    packet_put_i32(p, race_id);
    packet_put_i32(p, racing_slot);
    put_text(p, text);
}

void packet_clock(NetPacket* p, int32_t race_id, int32_t server_tick, int32_t echoed_clock)
{
    start(p, SPKT_CLOCK);
    packet_put_i32(p, race_id);
    packet_put_i32(p, server_tick);
    packet_put_i32(p, echoed_clock);
}

void packet_states(NetPacket* p, int32_t race_id, int32_t server_tick, int32_t echoed_clock,
                   const StateEntry* entries, int count)
{
    // Clamping keeps the count that is written equal to the entries that follow: 21 entries take
    // 17 + 21 × 47 = 1004 bytes, within 1023. Extra entries are left out and a negative count
    // becomes 0.
    count = std::clamp(count, 0, NET_STATES_MAX);
    start(p, SPKT_STATES);
    packet_put_i32(p, race_id);
    packet_put_i32(p, server_tick);
    packet_put_i32(p, echoed_clock);
    packet_put_i32(p, count);
    for (int i = 0; i < count; ++i) {
        const StateEntry& e = entries[i];
        // The slot goes in the low six bits and the clamped ping in the upper 26. For example,
        // slot 5 with ping 100 gives 5 | (100 << 6) = 6405.
        uint32_t word = ((uint32_t)e.slot & 63u) | ((uint32_t)std::clamp(e.ping, 0, NET_PING_MAX) << 6);
        packet_put_i32(p, (int32_t)word);
        packet_put_i32(p, e.tick);
        packet_put_bytes(p, e.record, NET_STATE_BYTES);
    }
}

void packet_new_race(NetPacket* p, int32_t race_id)
{
    start(p, SPKT_NEW_RACE);
    packet_put_i32(p, race_id);
}

void packet_disconnected(NetPacket* p) { start(p, SPKT_DISCONNECTED); }

void packet_message(NetPacket* p, const std::string& text)
{
    start(p, SPKT_MESSAGE);
    put_text(p, text);
}

void packet_server_reliable(NetPacket* p, int32_t sequence, int subtype, const uint8_t* payload, int n)
{
    start(p, SPKT_RELIABLE);
    packet_put_i32(p, sequence);
    packet_put_u8(p, subtype);
    packet_put_bytes(p, payload, n);
}

void packet_server_ack(NetPacket* p, int32_t sequence)
{
    start(p, SPKT_ACK);
    packet_put_i32(p, sequence);
}

bool packet_read_server(const uint8_t* data, int length, ServerPacket* out)
{
    *out = ServerPacket();
    if (length < 1 || length > NET_DATAGRAM_MAX)
        return false;
    int type = data[0];
    // Each case calls need with its fixed layout size before reading, so no read goes past length.
    auto need = [&](int n) { return length >= n; };
    switch (type) {
    // The type byte alone is the whole packet.
    case SPKT_FULL: case SPKT_DISCONNECTED:
        break;
    case SPKT_WELCOME:
        if (!need(13))
            return false;
        out->slot = packet_i32(data, 1);
        out->connection = packet_i32(data, 5);
        out->version = packet_i32(data, 9);
        // A welcome must name a real slot 0..NET_SLOTS-1, since the client keeps it as its own
        // slot.
        if (out->slot < 0 || out->slot >= NET_SLOTS)
            return false;
        break;
    case SPKT_TRACK:
        // 37 = type + four words (16) + the 20-byte hash; the track name is whatever follows and
        // may be empty.
        if (!need(37))
            return false;
        out->track.race_id = packet_i32(data, 1);
        out->track.time_limit = packet_i32(data, 5);
        out->track.laps = packet_i32(data, 9);
        out->track.start_tick = packet_i32(data, 13);
        memcpy(out->track.hash, data + 17, NET_HASH_BYTES);
        out->track.track.assign((const char*)data + 37, (size_t)(length - 37));
        // A race starts on the server's clock within the ticks a race can
        // count; a start beyond them would overflow the client's arithmetic
        // after the start.
        if (out->track.time_limit < 0 || out->track.laps < 0 || out->track.start_tick < 0 ||
            out->track.start_tick > NET_TICK_MAX)
            return false;
        break;
    case SPKT_OTHER_RIDER: case SPKT_SLOT:
        if (!need(9))
            return false;
        out->race_id = packet_i32(data, 1);
        out->rider_slot = packet_i32(data, 5);
        out->payload = data + 9;
        out->payload_length = length - 9;
        // A slot assignment may say NET_NO_SLOT (no racing slot); an other-rider packet must name
        // a real slot 0..39.
        if (out->rider_slot < 0 || out->rider_slot > (type == SPKT_SLOT ? NET_NO_SLOT : NET_SLOTS - 1))
            return false;
        break;
    case SPKT_CLOCK:
        if (!need(13))
            return false;
        out->race_id = packet_i32(data, 1);
        out->server_tick = packet_i32(data, 5);
        out->echoed_clock = packet_i32(data, 9);
        break;
    case SPKT_STATES:
        if (!need(NET_STATES_HEADER))
            return false;
        out->race_id = packet_i32(data, 1);
        out->server_tick = packet_i32(data, 5);
        out->echoed_clock = packet_i32(data, 9);
        out->count = packet_i32(data, 13);
        // Only the claimed count is bounded here; packet_state_entry checks each entry against the
        // actual length.
        if (out->count < 0 || out->count > NET_SLOTS)
            return false;
        break;
    case SPKT_UNNAMED:
        if (!need(5))
            return false;
        break;
    case SPKT_NEW_RACE:
        if (!need(5))
            return false;
        out->race_id = packet_i32(data, 1);
        break;
    case SPKT_MESSAGE:
        // A message has no header; its text is every byte after the type and may be empty.
        out->payload = data + 1;
        out->payload_length = length - 1;
        break;
    case SPKT_RELIABLE:
        if (!need(NET_RELIABLE_HEADER_SERVER))
            return false;
        out->sequence = packet_i32(data, 1);
        out->subtype = data[5];
        out->payload = data + NET_RELIABLE_HEADER_SERVER;
        out->payload_length = length - NET_RELIABLE_HEADER_SERVER;
        break;
    case SPKT_ACK:
        if (!need(5))
            return false;
        out->sequence = packet_i32(data, 1);
        break;
    default:
        // type is set only after a successful case, so any refusal leaves it at -1.
        return false;
    }
    out->type = type;
    return true;
}

bool packet_state_entry(const uint8_t* data, int length, int i, StateEntry* out)
{
    // Entries follow the 17-byte header at 47-byte strides. Entry 2, for example, starts at 17 +
    // 94 = 111 and needs a length of at least 158.
    int at = NET_STATES_HEADER + i * NET_STATE_ENTRY_BYTES;
    if (i < 0 || at + NET_STATE_ENTRY_BYTES > length)
        return false;
    uint32_t word = (uint32_t)packet_i32(data, at);
    out->slot = (int)(word & 63u);
    // Shifting the unsigned word recovers the 26-bit ping without sign extension.
    out->ping = (int)(word >> 6);
    out->tick = packet_i32(data, at + 4);
    memcpy(out->record, data + at + 8, NET_STATE_BYTES);
    // out is filled even when false is returned for an out-of-range slot.
    return out->slot < NET_SLOTS;  // six bits hold slots no rider has
}

void net_password_proof(const std::string& password, int32_t connection, uint8_t out[4])
{
    // Without a password the proof is four zeros with no hashing, and the server computes its
    // expected proof the same way.
    if (password.empty()) {
        memset(out, 0, 4);
        return;
    }
    Ripemd160 r;
    ripemd160_init(&r);
    ripemd160_update(&r, password.data(), password.size());
    uint8_t c[4];
    // The connection is hashed low byte first, as packet_put_i32 would write it.
    for (int i = 0; i < 4; ++i)
        c[i] = (uint8_t)(((uint32_t)connection >> (8 * i)) & 0xff);
    ripemd160_update(&r, c, 4);
    unsigned char digest[20];
    ripemd160_final(&r, digest);
    // The proof is the first four digest bytes in reverse order.
    out[0] = digest[3];
    out[1] = digest[2];
    out[2] = digest[1];
    out[3] = digest[0];
}

std::string packet_chat_text(const uint8_t* payload, int n)
{
    std::string text;
    // Reading stops at the first zero byte, at n, or at once when payload is null. Bytes 128 and
    // up are kept, so multibyte UTF-8 survives.
    for (int i = 0; payload && i < n && payload[i] != 0; ++i)
        if (payload[i] >= 32 && payload[i] != 127)
            text += char(payload[i]);
    return text;
}

std::string packet_results_keyword(int32_t race_id, const int* slots, int count)
{
    // Race 7 with slots {3, 0}, for example, gives "results 7 3 0".
    std::string text = "results " + std::to_string(race_id);
    for (int i = 0; i < count; ++i)
        text += " " + std::to_string(slots[i]);
    return text;
}

bool packet_results_keyword_read(const std::string& word, int32_t* race_id, int slots[NET_SLOTS], int* count)
{
    static const char name[] = "results ";
    // compare is nonzero both when word is shorter than the prefix and when it differs.
    if (word.compare(0, sizeof name - 1, name) != 0)
        return false;
    bool seen[NET_SLOTS] = {};
    *count = 0;
    size_t at = sizeof name - 1;
    bool have_race = false;
    // Tokens are split on single spaces, and two spaces in a row make an empty token that refuses
    // the word. A single trailing space ends the loop harmlessly.
    while (at < word.size()) {
        size_t end = word.find(' ', at);
        if (end == std::string::npos)
            end = word.size();
        std::string number = word.substr(at, end - at);
        at = end + 1;
        // Digits only, so there is no sign. At most ten digits keeps std::stoll within long long:
        // 9999999999 fits.
        if (number.empty() || number.size() > 10 || number.find_first_not_of("0123456789") != std::string::npos)
            return false;
        long long v = std::stoll(number);
        if (!have_race) {
            // The first number is the race id and must fit int32_t; it cannot be negative because
            // only digits were accepted.
            if (v > INT32_MAX)
                return false;
            *race_id = (int32_t)v;
            have_race = true;
            continue;
        }
        // A slot out of range, a repeated slot, or more than NET_SLOTS of them refuses the whole
        // word, leaving slots partly written.
        if (v >= NET_SLOTS || seen[v] || *count == NET_SLOTS)
            return false;
        seen[v] = true;
        slots[(*count)++] = (int)v;
    }
    // "results " followed by no number is false.
    return have_race;
}
