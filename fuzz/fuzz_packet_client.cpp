// Datagrams from a race server as the client meets them. Each datagram is
// decoded on its own (whatever the decoder accepts must point only inside
// the datagram and keep its slots and counts in range), then a client with
// a session of its own, connected to a server on loopback, handles the
// whole run of them and races in between.
//
// The input is a list of datagrams separated by FUZZ_PART_SEPARATOR; each
// starts with a control byte: bit 0 makes a stranger send it (the client
// must ignore it), bit 1 writes the client's current race id at offset 1,
// bit 2 writes the small course's hash into a track announcement, and bits
// 4-7 let the connection and the race run for that many x 8 ticks
// afterwards. So the fuzzer gets past the handshake to a race set up on
// the small course "fz" with the shipped bikes.
#include "core/message_log.h"
#include "core/session.h"
#include "fuzz_support.h"
#include "net/client.h"
#include "net/packet.h"
#include "net/rider_info.h"
#include "net/server.h"
#include "physics/bike.h"
#include "track/track.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr size_t MAX_DATAGRAMS = 48;

void check_payload(const ServerPacket& p, const uint8_t* data, int length)
{
    if (!p.payload)
        return;
    if (p.payload < data || p.payload_length < 0 || p.payload + p.payload_length > data + length)
        __builtin_trap();
}

// The decoder alone.
void decode(const uint8_t* data, int length)
{
    ServerPacket p;
    if (!packet_read_server(data, length, &p))
        return;
    check_payload(p, data, length);
    switch (p.type) {
    case SPKT_WELCOME:
        if (p.slot < 0 || p.slot >= NET_SLOTS)
            __builtin_trap();
        break;
    case SPKT_STATES:
        if (p.count < 0 || p.count > NET_SLOTS)
            __builtin_trap();
        for (int i = 0; i < p.count; i++) {
            StateEntry e;
            if (!packet_state_entry(data, length, i, &e))
                break;
            if (e.slot < 0 || e.slot >= NET_SLOTS || e.ping < 0)
                __builtin_trap();
        }
        break;
    case SPKT_OTHER_RIDER:
    case SPKT_SLOT: {
        RiderInfo info = rider_info_parse(reinterpret_cast<const char*>(p.payload), p.payload_length);
        if (info.number.size() > 3 || info.name.find('\n') != std::string::npos)
            __builtin_trap();
        break;
    }
    default:
        break;
    }
}

// The small course "fz" beside the shipped data's archives (for the
// bikes), and its hash as the server announces it.
const ServerTrack& make_world()
{
    static ServerTrack track;
    if (!track.name.empty())
        return track;
    fuzz_game_data();
    if (!fuzz_small_track() || !physics_world_init() || !server_track_read("fz", &track))
        __builtin_trap();
    return track;
}

void put_i32(uint8_t* at, int32_t v)
{
    for (int i = 0; i < 4; i++)
        at[i] = uint8_t(uint32_t(v) >> (8 * i));
}

bool known_state(NetState s)
{
    static const NetState states[] = {NET_OFF,          NET_CONTACTING, NET_SENDING_INFO, NET_TRACK_KNOWN, NET_RIDER_INFO,
                                      NET_SLOT_ASSIGNED, NET_RACING,     NET_NEW_RACE,     NET_DISCONNECTING};
    for (NetState k : states)
        if (s == k)
            return true;
    return false;
}

// The client's records stay in range, and what the game shows from them
// each frame (the ping line, the clock's pace) can be worked out.
void check(const NetClient& c, const Session& s)
{
    int clock = s.race.timing.clock;
    double factor = net_clock_factor(&c, clock, s.race.timing.start_tick);
    if (!(factor >= 0.5 && factor <= 4.0) || net_ping_line(&c, clock).size() > 64)
        __builtin_trap();
    if (!known_state(c.state) || c.slot < 0 || c.slot > NET_NO_SLOT || c.racing_slot < 0 ||
        c.racing_slot > NET_NO_SLOT || c.highest_info < 0 || c.highest_info > NET_NO_SLOT)
        __builtin_trap();
    for (const NetSlot& s : c.slots)
        if (s.info.number.size() > 3)
            __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ServerTrack& track = make_world();
    std::vector<FuzzPart> parts = fuzz_split(data, size, MAX_DATAGRAMS);

    NetClient c;
    MessageLog log;
    message_log_clear(&log);
    c.messages = &log;
    c.own_info.bike = "kx125";
    c.own_info.number = "7";
    c.own_info.name = "fuzz";
    std::unique_ptr<Session> session = std::make_unique<Session>();
    double now = 100;
    // The server's address: nobody listens there, so what the client sends goes nowhere.
    if (!net_connect(&c, "kestrum:127.0.0.1:9", now))
        return 0;
    const NetAddress stranger{0x7f000001, 10};

    uint8_t datagram[NET_DATAGRAM_MAX + 1];
    for (const FuzzPart& part : parts) {
        if (part.size == 0)
            continue;
        int control = part.data[0];
        int length = int(std::min(part.size - 1, sizeof datagram));
        std::memcpy(datagram, part.data + 1, size_t(length));
        if ((control & 2) && length >= 5)
            put_i32(datagram + 1, c.race_id);
        if ((control & 4) && datagram[0] == SPKT_TRACK && length >= 17 + NET_HASH_BYTES)
            std::memcpy(datagram + 17, track.hash, NET_HASH_BYTES);
        decode(datagram, length);
        net_receive(&c, session.get(), (control & 1) ? stranger : c.server, datagram, length, now);
        check(c, *session);
        for (int tick = 0; tick < (control >> 4) * 8 && net_connected(&c); tick++) {
            now += 1.0 / 128;
            net_pass(&c, session.get(), now);
            if (c.state == NET_RACING && c.latest_server_tick > 0 && session->track.loaded)
                simulation_tick(session.get());
            check(c, *session);
        }
    }
    net_reset(&c);
    session_end(session.get());
    return 0;
}
