// The race-server client against a scripted server on loopback: the
// connection's states, the reactions to each server packet, the reliable
// messages, the states packets and the clock, with a real session set up
// on the shipped oakbasin when the server assigns the slot.
#include "core/message_log.h"
#include "core/session.h"
#include "net/client.h"
#include "net/client_race.h"
#include "net/server.h"
#include "physics/bike.h"
#include "test_support.h"
#include "track/track.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Datagram = std::vector<uint8_t>;

struct ClientHarness {
    GameDataScope data;
    UdpSocket server;        // the scripted server's socket
    NetAddress server_address;
    NetClient c;
    MessageLog log;
    std::unique_ptr<Session> session = std::make_unique<Session>();
    double now = 100;
    bool ok = false;

    ClientHarness()
    {
        message_log_clear(&log);
        c.messages = &log;
        if (!data.ready || !track_catalogue_build() || !physics_world_init())
            return;
        EXPECT_EQ(udp_open(&server, 0x7f000001, 0), 0);
        server_address = {0x7f000001, (uint16_t)udp_local_port(&server)};
        ok = net_connect(&c, "kestrum:127.0.0.1:" + std::to_string(server_address.port), now);
    }
    ~ClientHarness()
    {
        net_reset(&c);
        session_end(session.get());
        udp_close(&server);
    }

    void deliver(const NetPacket& p) { net_receive(&c, session.get(), server_address, p.data, p.length, now); }

    // What the client sent since the last call.
    std::vector<Datagram> sent()
    {
        std::vector<Datagram> out;
        uint8_t buf[2048];
        NetAddress from;
        int n;
        while ((n = udp_receive(&server, &from, buf, sizeof buf)) > 0)
            out.emplace_back(buf, buf + n);
        return out;
    }

    // How often a line was shown (the list keeps lines without their newline).
    int count_said(std::string text)
    {
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        int n = 0;
        for (int i = 0; i < MESSAGE_LOG_LINES; ++i)
            n += text == log.lines[i];
        return n;
    }
    bool said(const std::string& text) { return count_said(text) > 0; }

    // Welcome, track, one other rider in slot 5, the slot assignment: the
    // session is set up on oakbasin.
    void join_race()
    {
        NetPacket p;
        packet_welcome(&p, 2, 777, NET_SERVER_VERSION);
        deliver(p);
        TrackAnnouncement t;
        t.race_id = 1;
        t.laps = 2;
        t.start_tick = 1920;
        ServerTrack facts;
        ASSERT_TRUE(server_track_read("oakbasin", &facts));
        memcpy(t.hash, facts.hash, 20);
        t.track = "oakbasin";
        deliver((packet_track(&p, t), p));
        deliver((packet_other_rider(&p, 1, 5, "kx125\n55\nRemote"), p));
        ASSERT_EQ(c.state, NET_RIDER_INFO);
        deliver((packet_slot_assignment(&p, 1, 0, "yz125\n20\nMe"), p));
        ASSERT_EQ(c.state, NET_SLOT_ASSIGNED) << message_log_line(&log, 0);
        ASSERT_TRUE(net_race_is_remote(session.get(), 5));
        ASSERT_TRUE(net_race_has_rider(session.get(), 2));
    }
};

#define NEED_CLIENT(h)                                        \
    if (!(h).data.ready)                                      \
        GTEST_SKIP() << "the game data set is not built";     \
    ASSERT_TRUE((h).ok)

NetPacket states_packet(int32_t race, int32_t tick, int32_t echo, std::vector<StateEntry> entries, int claimed)
{
    NetPacket p;
    packet_states(&p, race, tick, echo, entries.data(), (int)entries.size());
    p.data[13] = (uint8_t)claimed;  // the count as claimed
    return p;
}

StateEntry entry(int slot, int tick, uint8_t fill)
{
    StateEntry e;
    e.slot = slot;
    e.ping = 9;
    e.tick = tick;
    memset(e.record, fill, sizeof e.record);
    return e;
}

TEST(Client, JoinsARaceThroughEveryState)
{
    ClientHarness h;
    NEED_CLIENT(h);
    EXPECT_EQ(h.c.state, NET_CONTACTING);
    std::vector<Datagram> out = h.sent();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0][0], CPKT_HELLO);
    EXPECT_TRUE(h.said("Contacting server\n"));

    h.join_race();
    EXPECT_EQ(h.c.racing_slot, 0);
    EXPECT_EQ(h.session->race.timing.start_tick, 1920);
    EXPECT_STREQ(h.session->riders[5].bike->number, "55");
    // The first clock sets the clock, says the race length and starts racing.
    NetPacket p;
    h.deliver((packet_clock(&p, 1, 640, 0), p));
    EXPECT_EQ(h.session->race.timing.clock, 640);
    EXPECT_EQ(h.c.state, NET_RACING);
    EXPECT_TRUE(h.said("2 laps"));
    // Later clocks only move the estimate on.
    h.deliver((packet_clock(&p, 1, 700, 0), p));
    EXPECT_EQ(h.session->race.timing.clock, 640);
    EXPECT_EQ(h.c.server_tick_estimate, 700);
    // Racing, every fourth tick sends the rider's state.
    h.sent();
    h.session->race.timing.clock = 644;
    net_pass(&h.c, h.session.get(), h.now);
    Datagram state;
    for (const Datagram& d : h.sent())
        if (d[0] == CPKT_RIDER_STATE)
            state = d;
    ASSERT_EQ(state.size(), 60u);
    ClientPacket cp;
    ASSERT_TRUE(packet_read_client(state.data(), (int)state.size(), &cp));
    EXPECT_EQ(cp.slot, 2);
    EXPECT_EQ(cp.connection, 777);
    EXPECT_EQ(cp.client_clock, 644);
    EXPECT_EQ(cp.server_tick, 700);
    // A program busy loading keeps the connection alive without passes:
    // once a second the newest state again.
    net_keep_alive(&h.c, h.now + 0.5);
    EXPECT_TRUE(h.sent().empty());
    net_keep_alive(&h.c, h.now + 1);
    EXPECT_EQ(h.sent(), std::vector<Datagram>{state});
    // A new race takes it back to the track.
    h.deliver((packet_new_race(&p, 2), p));
    EXPECT_EQ(h.c.state, NET_NEW_RACE);
    h.deliver((packet_new_race(&p, 2), p));
    EXPECT_EQ(h.c.state, NET_NEW_RACE);
    // Kept alive now, it repeats the new-race acknowledgment, not the old state.
    h.sent();
    net_keep_alive(&h.c, h.now + 2);
    out = h.sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0][0], CPKT_NEW_RACE_ACK);
}

TEST(Client, RefusesWrongVersionUnknownTrackAndAModifiedTrack)
{
    {
        ClientHarness h;
        NEED_CLIENT(h);
        NetPacket p;
        h.deliver((packet_welcome(&p, 1, 5, 3), p));
        EXPECT_TRUE(h.said("Server version does not match client version\n"));
        EXPECT_EQ(h.c.state, NET_DISCONNECTING);
    }
    {
        ClientHarness h;
        NEED_CLIENT(h);
        NetPacket p;
        h.deliver((packet_welcome(&p, 1, 5, 4), p));
        TrackAnnouncement t;
        t.race_id = 1;
        t.laps = 1;
        t.track = "nosuchtrack";
        h.deliver((packet_track(&p, t), p));
        EXPECT_TRUE(h.said("Can't find track 'nosuchtrack'\n"));
        EXPECT_EQ(h.c.state, NET_DISCONNECTING);
        // The server's "disconnected" closes everything.
        h.deliver((packet_disconnected(&p), p));
        EXPECT_FALSE(net_connected(&h.c));
        EXPECT_EQ(h.c.slot, NET_NO_SLOT);
    }
    {
        ClientHarness h;
        NEED_CLIENT(h);
        NetPacket p;
        h.deliver((packet_welcome(&p, 1, 5, 4), p));
        TrackAnnouncement t;
        t.race_id = 1;
        t.laps = 1;
        t.track = "oakbasin";  // with a hash of zeros
        h.deliver((packet_track(&p, t), p));
        h.deliver((packet_slot_assignment(&p, 1, 0, "kx125\n1\nMe"), p));
        EXPECT_TRUE(h.said("Client track modified - does not match server's track (oakbasin)\n"));
        EXPECT_EQ(h.c.state, NET_DISCONNECTING);
    }
}

TEST(Client, ReliableMessagesAreAcknowledgedAlwaysAndProcessedOnce)
{
    ClientHarness h;
    NEED_CLIENT(h);
    h.join_race();
    h.sent();
    NetPacket p;
    const uint8_t hello[] = {'h', 0x1b, 'e', '\n', 'y'};  // shown without its control characters
    h.deliver((packet_server_reliable(&p, 0, REL_CHAT, hello, 5), p));
    h.deliver((packet_server_reliable(&p, 0, REL_CHAT, hello, 5), p));  // a repeat
    const uint8_t early[] = {'l', 'a', 't', 'e'};
    h.deliver((packet_server_reliable(&p, 2, REL_CHAT, early, 4), p));  // sequence 1 is missing
    int acks = 0;
    for (const Datagram& d : h.sent()) {
        ClientPacket cp;
        if (packet_read_client(d.data(), (int)d.size(), &cp) && cp.type == CPKT_ACK)
            ++acks;
    }
    EXPECT_EQ(acks, 3) << "every reliable message is acknowledged";
    EXPECT_EQ(h.count_said("hey"), 1);
    EXPECT_FALSE(h.said("late"));
    EXPECT_EQ(h.c.expected_incoming, 1);

    // Gate times of another rider go into his progress and the standings;
    // an entry with a position out of range, or for our own slot, is left out.
    NetPacket w;
    packet_put_i32(&w, 1);
    packet_put_i32(&w, 3);
    for (int e : {5, 1, 300, 5, 1 << 20, 7, 2, 0, 400})
        packet_put_i32(&w, e);
    h.deliver((packet_server_reliable(&p, 1, REL_GATE_TIME, w.data, w.length), p));
    EXPECT_EQ(h.session->riders[5].progress.gates_passed, 2);
    EXPECT_EQ(gate_time(&h.session->riders[5].progress, 1), 300);
    EXPECT_EQ(gate_time(&h.session->riders[5].progress, 0), -1);
    EXPECT_EQ(h.session->riders[2].progress.gates_passed, 0);
    EXPECT_EQ(h.session->race.timing.standings[0].slot, 5);

    // "no_arcade" turns arcade physics off once.
    h.c.arcade_on = true;
    h.deliver((packet_server_reliable(&p, 2, REL_KEYWORD, (const uint8_t*)"no_arcade", 9), p));
    EXPECT_TRUE(h.c.arcade_forbidden);
    EXPECT_TRUE(h.said("Arcade physics disabled"));
    EXPECT_FALSE(h.session->riders[2].bike->setup.arcade);
    bike_set_arcade_disabled(false);
}

// The server's results decide a server race. The remote rider in slot 5
// won and went quiet, and his last gate report is still on its way: the
// client, finished itself, does not call the race with him unfinished; the
// late report and then the server's results make it final in the
// server's order. Results of another race, or a keyword that is no
// results, change nothing.
TEST(Client, AServerRaceEndsWithTheServersResults)
{
    ClientHarness h;
    NEED_CLIENT(h);
    h.join_race();
    NetPacket p;
    h.deliver((packet_clock(&p, 1, 1920, 0), p));
    ASSERT_EQ(h.c.state, NET_RACING);
    Session& s = *h.session;
    int finish = course_lap_line(&s.course, 2);
    ASSERT_GT(finish, 0);
    // Every gate but the last of the winner's arrived; ours are all passed.
    int32_t sequence = 0;
    auto gate_times = [&](int from, int to, int first_tick) {
        NetPacket w;
        packet_put_i32(&w, 1);
        packet_put_i32(&w, to - from + 1);
        for (int pos = from; pos <= to; ++pos) {
            packet_put_i32(&w, 5);
            packet_put_i32(&w, pos);
            packet_put_i32(&w, first_tick + 100 * pos);
        }
        h.deliver((packet_server_reliable(&p, sequence++, REL_GATE_TIME, w.data, w.length), p));
    };
    gate_times(0, finish - 1, 2000);
    for (int pos = 0; pos <= finish; ++pos)
        timing_set_gate_time(&s.riders[2].progress, pos, 2050 + 100 * pos);
    s.riders[2].progress.finished = true;
    s.race.timing.clock = 2050 + 100 * finish + 5 * 128;  // slot 5 last heard long ago
    net_race_standings(&s);
    EXPECT_FALSE(s.race.timing.results_final) << "the client waits for the server's results";

    auto keyword = [&](const std::string& text) {
        h.deliver((packet_server_reliable(&p, sequence++, REL_KEYWORD, (const uint8_t*)text.data(), (int)text.size()),
                   p));
    };
    gate_times(finish, finish, 2000);
    int order[] = {5, 2};
    for (const char* ignored : {"results 2 5 2", "results", "results 1 5 5", "results 1 5 x"}) {
        keyword(ignored);
        EXPECT_FALSE(s.race.timing.results_final) << ignored;
    }
    keyword(packet_results_keyword(1, order, 2));
    ASSERT_TRUE(s.race.timing.results_final);
    ASSERT_EQ(s.race.timing.final_count, 2);
    EXPECT_EQ(s.race.timing.final_standings[0].slot, 5);
    EXPECT_EQ(s.race.timing.final_standings[1].slot, 2);
}

TEST(Client, StatesPacketsPoseRemoteRidersInOrder)
{
    ClientHarness h;
    NEED_CLIENT(h);
    h.join_race();
    NetPacket p;
    h.deliver((packet_clock(&p, 1, 1000, 0), p));
    ASSERT_EQ(h.c.state, NET_RACING);
    // Three entries claimed, two carried: both applied, then the complaint.
    h.deliver(states_packet(1, 1010, 0, {entry(5, 1004, 0x40), entry(7, 1004, 0x40)}, 3));
    EXPECT_TRUE(h.said("State packet too small"));
    EXPECT_EQ(h.c.slots[5].last_state_tick, 1004);
    EXPECT_EQ(h.session->riders[5].last_server_tick, 1004);
    EXPECT_EQ(h.c.slots[5].ping, 9);
    EXPECT_EQ(h.c.slots[7].last_state_tick, -1) << "slot 7 has no remote rider";
    const StateHistory& ring = h.session->history[5];
    EXPECT_EQ(ring.stamp[ring.newest], 1004);
    // An older state is dropped without touching the ring.
    int newest = ring.newest;
    h.deliver(states_packet(1, 1012, 0, {entry(5, 1000, 0x60)}, 1));
    EXPECT_EQ(ring.newest, newest);
    EXPECT_EQ(h.c.slots[5].last_state_tick, 1004);
    // A newer one is taken, and the echoed clock gives our ping.
    h.session->race.timing.clock = 1030;
    h.deliver(states_packet(1, 1020, 1010, {entry(5, 1008, 0x41)}, 1));
    EXPECT_EQ(ring.stamp[ring.newest], 1008);
    EXPECT_EQ(h.c.ping, 20);
    EXPECT_NE(net_ping_line(&h.c, 1030).find("Ping - 156ms"), std::string::npos) << net_ping_line(&h.c, 1030);
    // States of another race are ignored.
    h.deliver(states_packet(9, 1030, 0, {entry(5, 1016, 0x42)}, 1));
    EXPECT_EQ(h.c.slots[5].last_state_tick, 1008);
}

TEST(Client, EchoesAndTicksNoRaceCanReachMoveNothing)
{
    ClientHarness h;
    NEED_CLIENT(h);
    h.join_race();
    NetPacket p;
    h.deliver((packet_clock(&p, 1, 1000, 0), p));
    h.session->race.timing.clock = 1030;
    h.deliver((packet_clock(&p, 1, 1020, 1010), p));
    ASSERT_EQ(h.c.ping, 20);
    struct Case {
        const char* what;
        int32_t tick, echo;
    };
    const Case cases[] = {
        {"echo of the lowest clock", 1020, INT_MIN},
        {"echo of the highest clock", 1020, INT_MAX},
        {"echo of a clock not reached yet", 1020, 1031},
        {"echo from longer ago than a ping says", 1020, 1030 - NET_PING_MAX - 1},
        {"tick below zero", -5, 0},
        {"lowest tick", INT_MIN, 0},
        {"tick the clock could not count on from", INT_MAX, 0},
    };
    for (const Case& k : cases) {
        h.deliver((packet_clock(&p, 1, k.tick, k.echo), p));
        h.deliver(states_packet(1, k.tick, k.echo, {entry(5, 1004, 0x40)}, 1));
        EXPECT_EQ(h.c.ping, 20) << k.what;
        EXPECT_EQ(h.session->race.timing.clock, 1030) << k.what;
        EXPECT_EQ(h.c.server_tick_estimate, 1020) << k.what;
        EXPECT_EQ(h.c.state, NET_RACING) << k.what;
    }
    EXPECT_EQ(net_ping_line(&h.c, 1030), "Ping - 156ms (-78ms offset)");
    // Far apart clocks still give a line.
    EXPECT_EQ(net_ping_line(&h.c, INT_MIN).rfind("Ping - 156ms (", 0), 0u);
}

TEST(Client, DatagramsFromAnotherAddressAreIgnored)
{
    ClientHarness h;
    NEED_CLIENT(h);
    NetPacket p;
    packet_welcome(&p, 1, 5, NET_SERVER_VERSION);
    for (NetAddress other : {NetAddress{h.server_address.ip, (uint16_t)(h.server_address.port + 1)},
                             NetAddress{0x7f000002, h.server_address.port}}) {
        net_receive(&h.c, h.session.get(), other, p.data, p.length, h.now);
        EXPECT_EQ(h.c.state, NET_CONTACTING);
    }
    packet_message(&p, "Go away\n");
    net_receive(&h.c, h.session.get(), NetAddress{0x7f000001, 1}, p.data, p.length, h.now);
    EXPECT_EQ(h.c.state, NET_CONTACTING);
    EXPECT_EQ(h.c.datagrams_ignored, 3);
    h.deliver((packet_welcome(&p, 1, 5, NET_SERVER_VERSION), p));
    EXPECT_EQ(h.c.state, NET_SENDING_INFO);
}

TEST(Client, RepeatsOnceASecondAndFullLossNeverGetsThrough)
{
    ClientHarness h;
    NEED_CLIENT(h);
    h.c.lag.delay = lag_delay_from_ms(1000);
    h.c.lag.loss = 100;
    h.sent();
    NetPacket welcome;
    packet_welcome(&welcome, 1, 5, NET_SERVER_VERSION);
    int hellos = 0;
    for (int i = 0; i < 128 * 5; ++i) {  // five seconds of passes
        h.now += 1.0 / 128;
        udp_send(&h.server, h.c.server.ip == h.server_address.ip ? NetAddress{0x7f000001, (uint16_t)udp_local_port(&h.c.socket)} : h.c.server,
                 welcome.data, welcome.length);
        net_pass(&h.c, h.session.get(), h.now);
        for (const Datagram& d : h.sent())
            hellos += d[0] == CPKT_HELLO;
    }
    EXPECT_EQ(h.c.state, NET_CONTACTING);
    EXPECT_GE(hellos, 4);
    EXPECT_LE(hellos, 6);
}

TEST(Client, ClockFactorFollowsTheServer)
{
    NetClient c;
    EXPECT_EQ(net_clock_factor(&c, 0, 0), 1.0) << "without a socket";
    ASSERT_EQ(udp_open(&c.socket), 0);
    struct Case {
        int estimate, clock, start;
        double factor;
    };
    const Case cases[] = {
        {1000, 1000 + 2 * 128 - 1, 0, 0.5},      // 2 s ahead: half speed
        {1000, 1000 + 64 - 1, 0, 0.75},          // half a second ahead
        {1000 + 128 + 1, 1000, 2000, 4.0},       // a second behind before the start
        {1000 + 64 + 1, 1000, 2000, 2.5},
        {1000 + 16 + 1, 1000, 0, 1.125},         // an eighth of a second behind after the start
        {1000 + 1, 1000, 0, 1.0},
        {NET_TICK_MAX, INT_MIN, 0, 4.0},          // clocks as far apart as they go
        {0, INT_MAX, 0, 0.5},
    };
    for (const Case& k : cases) {
        c.server_tick_estimate = k.estimate;
        EXPECT_DOUBLE_EQ(net_clock_factor(&c, k.clock, k.start), k.factor) << k.estimate << " " << k.clock;
    }
    udp_close(&c.socket);
    EXPECT_EQ(net_race_length_text(0, 3), "3 laps");
    EXPECT_EQ(net_race_length_text(10 * 60 * 128, 0), "10 minutes");
    EXPECT_EQ(net_race_length_text(5 * 60 * 128 + 100, 2), "5 minutes + 2 laps");
}

}  // namespace
