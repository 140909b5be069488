// net_flood PORT RATE SECONDS: sends a race server on this machine's
// loopback address a stream of hostile datagrams, RATE a second for
// SECONDS: random bytes of every length, real packets cut short,
// packets claiming every slot with made-up connection values, client
// information with wrong connection values, and hellos. Refuses anything
// but 127.0.0.1, more than 20000 a second or more than 120 seconds, so a
// test can never turn it on another machine or leave it running.
// Prints how many it sent.
#include "net/packet.h"
#include "net/udp.h"
#include "platform/clock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

// One hostile datagram of kind k into p.
void make(NetPacket* p, int k, std::mt19937* rng)
{
    auto r = [&](uint32_t n) { return (uint32_t)((*rng)() % n); };
    uint8_t record[NET_STATE_BYTES];
    for (uint8_t& b : record)
        b = (uint8_t)r(256);
    *p = NetPacket();
    switch (k % 5) {
    case 0: {  // garbage of any length, any first byte
        int n = 1 + (int)r(NET_DATAGRAM_MAX);
        for (int i = 0; i < n; ++i)
            packet_put_u8(p, (int)r(256));
        break;
    }
    case 1: {  // a real packet cut short
        packet_rider_state(p, (int)r(NET_SLOTS), (int32_t)(*rng)(), 1, 100, 100, record);
        p->length = (int)r((uint32_t)p->length);
        if (p->length == 0)
            p->length = 1;
        break;
    }
    case 2:  // a state for a slot that is somebody else's
        packet_rider_state(p, (int)r(NET_SLOTS + 8) - 4, (int32_t)(*rng)(), (int32_t)r(4), 100, (int32_t)(*rng)(),
                           record);
        break;
    case 3: {  // client information with a connection value never handed out
        uint8_t proof[4] = {0, 0, 0, 0};
        packet_client_info(p, (int)r(NET_SLOTS), (int32_t)(*rng)(), proof, "kx125\n66\nFlood");
        break;
    }
    default:  // connection attempts
        if (r(2))
            packet_hello(p, false);
        else
            packet_disconnect(p, (int)r(NET_SLOTS), (int32_t)(*rng)());
        break;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: net_flood PORT RATE SECONDS (to 127.0.0.1 only)\n");
        return 2;
    }
    int port = std::atoi(argv[1]), rate = std::atoi(argv[2]);
    double seconds = std::atof(argv[3]);
    if (port <= 0 || port > 65535 || rate <= 0 || rate > 20000 || !(seconds > 0 && seconds <= 120)) {
        std::fprintf(stderr, "net_flood: port 1..65535, rate 1..20000, seconds up to 120\n");
        return 2;
    }
    UdpSocket s;
    if (udp_open(&s, 0x7f000001, 0) != 0) {
        std::fprintf(stderr, "net_flood: no socket\n");
        return 1;
    }
    const NetAddress to{0x7f000001, (uint16_t)port};
    std::mt19937 rng(20261213);
    const long long total = (long long)(rate * seconds);
    const double start = clock_seconds(clock_now());
    long long sent = 0;
    NetPacket p;
    while (sent < total) {
        // Catch up with the rate in bursts of a millisecond or so.
        double now = clock_seconds(clock_now());
        long long due = std::min(total, (long long)((now - start) * rate) + 1);
        for (; sent < due; ++sent) {
            make(&p, (int)sent, &rng);
            udp_send(&s, to, p.data, p.length);
        }
        if (now - start > seconds + 5)
            break;  // a machine too busy to keep the rate stops on time all the same
        sleep_for(0, 1000);
    }
    udp_close(&s);
    std::printf("net_flood: sent %lld datagrams in %.1f s\n", sent, clock_seconds(clock_now()) - start);
    return 0;
}
