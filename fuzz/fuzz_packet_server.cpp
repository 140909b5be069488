// Datagrams from the internet as the race server meets them: a server on a
// small course handles a run of datagrams from four addresses. The input is
// a list of datagrams separated by FUZZ_PART_SEPARATOR; each starts with a
// control byte that picks the sender (bits 0-1), fills in the connection
// value of the slot the datagram claims (bit 2) and the current race id
// (bit 3), so the fuzzer gets past the handshake, and lets the server run
// for (bits 4-7) x 16 ticks afterwards. Nothing may crash, and the clients
// the server keeps must stay consistent.
#include "files/stream.h"
#include "fuzz_support.h"
#include "net/server.h"
#include "track/track.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr size_t MAX_DATAGRAMS = 64;

// A track folder "fz" in the scratch data folder for the catalogue, and
// what the server knows of it (read once: the server keeps what it read of
// a track for its whole life anyway).
const ServerTrack& make_track()
{
    static ServerTrack track;
    if (!track.name.empty())
        return track;
    track.name = "fz";
    const char terrain[] = "3 4 0 10\n";
    const char gates[] =
        "startinggate:\n[10 0 20] 0\n[13 0 20] 0\n"
        "checkpoints:\n5 [30 0 10] [1 0 0]\n5 [50 0 30] [0 0 1]\n5 [30 0 50] [-1 0 0]\n"
        "firstlap: 0 1 2\nnormallap: 0 1 2\n";
    FuzzPart t{reinterpret_cast<const uint8_t*>(terrain), sizeof terrain - 1};
    FuzzPart g{reinterpret_cast<const uint8_t*>(gates), sizeof gates - 1};
    fuzz_put_file("fz/terrain.hf", &t);
    fuzz_put_file("fz/timing_gates", &g);
    data_paths_reset();
    if (!track_catalogue_build() || track_find("fz") < 0)
        __builtin_trap();
    Stream* s = stream_open_memory(gates, sizeof gates - 1, false);
    timing_gates_read(&track.course, s);
    stream_close(s);
    if (track.course.gates.size() != 3)
        __builtin_trap();
    return track;
}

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
    fuzz_data_folder();
    const ServerTrack& track = make_track();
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
    s.tracks.push_back(track);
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
