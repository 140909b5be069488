// Datagrams from the internet as the race server meets them: a server on a
// small course handles a run of datagrams from four addresses. The input is
// a list of datagrams separated by FUZZ_PART_SEPARATOR; each starts with a
// control byte that picks the sender (bits 0-1), fills in the connection
// value of the slot the datagram claims (bit 2) and the current race id
// (bit 3), so the fuzzer gets past the handshake, and lets the server run
// for (bits 4-7) x 16 ticks afterwards. Nothing may crash, and the clients
// the server keeps must stay consistent.
#include "fuzz_support.h"
#include "net/server.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr size_t MAX_DATAGRAMS = 64;

void put_i32(uint8_t* at, int32_t v)
{
    for (int i = 0; i < 4; i++)
        at[i] = uint8_t(uint32_t(v) >> (8 * i));
}

void check(const Server& s)
{
    int in_lineup = 0;
    for (int slot = 0; slot < NET_SLOTS; slot++) {
        const ServerClient& c = s.clients[slot];
        if (c.state == SCL_FREE)
            continue;
        if (c.info_text.size() > size_t(NET_RIDER_INFO_CLIENT_INFO_SPACE) || c.info.number.size() > 3)
            __builtin_trap();
        if (c.racing_slot < 0 || c.racing_slot > NET_NO_SLOT)
            __builtin_trap();
        in_lineup += c.in_lineup;
    }
    if (in_lineup > NET_SLOTS)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool course = fuzz_small_track();
    if (!course)
        __builtin_trap();
    static FILE* quiet = std::fopen("/dev/null", "w");

    Server s;
    s.config.tracks = {"fz"};
    s.config.bind_ip = 0x7f000001;
    s.config.port = 0;
    s.config.max_clients = 3;
    s.config.lobby_seconds = 1;
    s.config.lineup_close_seconds = 0.5;
    s.config.results_seconds = 1;
    s.log = quiet;
    std::string error;
    if (!server_open(&s, &error))
        __builtin_trap();
    std::memset(s.guard.secret, 0, sizeof s.guard.secret);  // the same values every run
    s.now = 1000;

    const NetAddress senders[4] = {{0x7f000002, 9}, {0x7f000003, 9}, {0x7f000002, 10}, {0x7f000004, 9}};
    std::vector<FuzzPart> parts = fuzz_split(data, size, MAX_DATAGRAMS);
    uint8_t datagram[NET_DATAGRAM_MAX + 1];
    for (const FuzzPart& part : parts) {
        if (part.size == 0)
            continue;
        int control = part.data[0];
        int length = int(std::min(part.size - 1, sizeof datagram));
        std::memcpy(datagram, part.data + 1, size_t(length));
        const NetAddress& from = senders[control & 3];
        if ((control & 4) && length >= 9) {
            int32_t slot = packet_i32(datagram, 1);
            put_i32(datagram + 5, server_connection_value(&s.guard, from, slot, int64_t(s.now / 60)));
        }
        if ((control & 8) && length >= 13)
            put_i32(datagram + 9, s.race.id);
        server_receive(&s, from, datagram, length);
        for (int tick = 0; tick < (control >> 4) * 16; tick++) {
            s.now += 1.0 / 128;
            server_tick(&s);
        }
        check(s);
    }
    server_close(&s);
    return 0;
}
