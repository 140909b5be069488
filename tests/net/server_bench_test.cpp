// The race server under a full load, on loopback: 40 scripted clients in
// a race each send 32 states a second for ten seconds while the server
// runs on its own thread against the wall clock. Prints the server
// thread's CPU time as a share of one core, the bytes a second each client
// receives, and the time from a state leaving its client to its arrival at
// another (mean and worst). Runs only with KESTRUM_BENCH set.
#include "net/server_fixture.h"
#include "platform/clock.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <thread>

namespace {

// Reads CPU time for the calling thread only, so calling it on the server thread leaves out the
// clients' loop.
double thread_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The platform clock in whole microseconds; sender and receiver share this process, so one clock
// dates both ends of a state's trip.
int64_t now_us() { return int64_t(clock_seconds(clock_now()) * 1e6); }

TEST(ServerBench, FortyClientsAtThirtyTwoStatesASecond)
{
    if (!std::getenv("KESTRUM_BENCH"))
        GTEST_SKIP() << "benchmark: set KESTRUM_BENCH=1";
    ServerConfig config;
    config.tracks = {"oakbasin"};
    config.laps = 3;
    config.lobby_seconds = 6;
    config.lineup_close_seconds = 5;
    ServerHarness h(config);
    if (!h.data.ready)
        GTEST_SKIP() << "the game data set is not built";
    ASSERT_TRUE(h.ok);
    const int n = NET_SLOTS;
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < n; ++i) {
        clients.push_back(std::make_unique<TestClient>(h.server_address));
        // The number line differs for each rider, and each join must get replies that include a
        // track announcement.
        ASSERT_FALSE(TestClient::last_of(clients.back()->join(h, "kx125\n" + std::to_string(i) + "\nBench"), SPKT_TRACK)
                         .empty());
    }
    NetPacket p;
    // Every client acknowledges the track for race 1, and the short server run after each send
    // lets the server take them one at a time.
    for (auto& c : clients) {
        packet_race_ack(&p, CPKT_TRACK_ACK, c->slot, c->connection, 1);
        c->send(p);
        h.run(0.001);
    }
    h.run(1.1);
    ASSERT_EQ(h.s.race.lineup_count, n);
    for (auto& c : clients) {
        c->receive();
        // Each client reports 39 as its highest slot, except the one in slot 39, which reports 38.
        packet_bike_ack(&p, c->slot, c->connection, 1, c->slot == n - 1 ? n - 2 : n - 1);
        c->send(p);
        h.run(0.001);
        packet_race_ack(&p, CPKT_READY, c->slot, c->connection, 1);
        c->send(p);
        h.run(0.001);
        c->receive();
    }
    for (int j = 0; j < n; ++j)
        ASSERT_EQ(h.s.clients[j].state, SCL_RACING) << j;

    // The server on its own thread, its clock following the wall's.
    std::atomic<bool> stop{false};
    double server_cpu = 0;
    std::thread server([&] {
        double cpu0 = thread_cpu_seconds();
        double wall0 = clock_seconds(clock_now()), base = h.s.now;
        double next = base;
        while (!stop) {
            pollfd pf{h.s.socket.fd, POLLIN, 0};
            // Waits in milliseconds until the next tick, rounded up, and does not wait at all when
            // the tick is already late.
            int wait = int(std::ceil(std::max(0.0, (next - h.s.now) * 1000)));  // as kestrum-server waits
            poll(&pf, 1, wait);
            // The server clock is its value at the start plus the wall time elapsed since then, so
            // ticks follow real time.
            h.s.now = base + clock_seconds(clock_now()) - wall0;
            server_read_socket(&h.s, 4096);
            if (h.s.now >= next) {
                server_tick(&h.s);
                // The next tick time moves forward a fixed 1/128 second rather than from now, so a
                // late loop still keeps 128 ticks a second on average.
                next += 1.0 / 128;
            }
        }
        server_cpu = thread_cpu_seconds() - cpu0;
    });

    const double seconds = 10;
    std::vector<long long> bytes(n, 0);
    long long arrivals = 0;
    double latency_sum = 0, latency_max = 0;
    uint8_t record[NET_STATE_BYTES] = {0};
    int64_t start = now_us(), next_send = start;
    int32_t tick = 1000;
    while (now_us() - start < int64_t(seconds * 1e6)) {
        if (now_us() >= next_send) {
            // At 32 sends a second against 128 ticks a second, each send covers 4 ticks, and sends
            // are spaced 31250 microseconds apart.
            tick += 4;
            for (auto& c : clients) {
                int64_t t = now_us();
                // The first eight bytes of the record carry the send time. The server passes the
                // record on, so a receiver subtracts this time to get latency.
                memcpy(record, &t, sizeof t);
                packet_rider_state(&p, c->slot, c->connection, 1, tick, tick, record);
                c->send(p);
            }
            next_send += 1000000 / 32;
        }
        for (int i = 0; i < n; ++i) {
            uint8_t buf[2048];
            NetAddress from;
            int len;
            // Empties each client's socket before moving on, counting the bytes of every datagram
            // whether or not it carries states.
            while ((len = udp_receive(&clients[size_t(i)]->socket, &from, buf, sizeof buf)) > 0) {
                bytes[size_t(i)] += len;
                ServerPacket sp;
                if (!packet_read_server(buf, len, &sp) || sp.type != SPKT_STATES)
                    continue;
                int64_t arrived = now_us();
                StateEntry e;
                // Stops at the count or at the first entry that fails its checks, whichever comes
                // first.
                for (int k = 0; k < sp.count && packet_state_entry(buf, len, k, &e); ++k) {
                    int64_t sent;
                    memcpy(&sent, e.record, sizeof sent);
                    double ms = double(arrived - sent) / 1000;
                    latency_sum += ms;
                    latency_max = std::max(latency_max, ms);
                    ++arrivals;
                }
            }
        }
        sleep_for(0, 500);
    }
    stop = true;
    server.join();
    long long total = 0;
    for (long long b : bytes)
        total += b;
    std::printf("server CPU: %.2f%% of one core (%.3f s in %.0f s)\n", 100 * server_cpu / seconds, server_cpu, seconds);
    std::printf("received per client: %.0f bytes/s\n", double(total) / n / seconds);
    std::printf("states arrived: %lld (%.0f a second per client), mean %.2f ms, worst %.2f ms from leaving to arrival\n",
                arrivals, double(arrivals) / n / seconds, latency_sum / std::max(1LL, arrivals), latency_max);
    // Forty riders each sending 32 states a second for 10 seconds to 39 others makes 499200
    // arrivals; the test asks for more than 90 percent of that, 449280.
    EXPECT_GT(arrivals, (long long)(n * (n - 1) * 32 * seconds * 0.9)) << "nearly every state reached every other client";
}

}  // namespace
