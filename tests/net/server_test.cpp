// The race server in-process on loopback, with scripted clients on real
// sockets and the server's clock stepped by the test: the handshake and
// its hardening (no reply larger than its request before a welcome,
// connection values, passwords, a full server, datagrams for a client
// from elsewhere, budgets), and a whole race decided from gate reports.
#include "core/roster.h"
#include "core/session.h"
#include "net/server_fixture.h"
#include "physics/bike.h"
#include "track/track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <cstring>
#include <string>
#include <vector>

namespace {

ServerConfig one_lap()
{
    ServerConfig c;
    c.tracks = {"oakbasin"};
    c.laps = 1;
    c.lobby_seconds = 6;
    c.lineup_close_seconds = 5;
    c.results_seconds = 2;
    return c;
}

#define NEED_SERVER(h)                                                    \
    if (!(h).data.ready)                                                  \
        GTEST_SKIP() << "the game data set is not built";                 \
    ASSERT_TRUE((h).ok)

TEST(Server, UnknownSendersGetNoReplyLargerThanTheirDatagram)
{
    ServerHarness h(one_lap());
    NEED_SERVER(h);
    TestClient a(h.server_address), b(h.server_address);
    const std::vector<Datagram> probes = {
        {CPKT_HELLO, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0},            // a hello
        {CPKT_HELLO, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0},            // an old version
        {CPKT_HELLO, 0, 0},                                          // cut short
        {CPKT_RIDER_STATE, 1, 0, 0, 0, 9, 9, 9, 9},                  // a stranger's state
        {CPKT_CLIENT_INFO},                                          // cut short
        Datagram(41, 3),                                             // information without a welcome
        {200, 1, 2, 3},                                              // no such type
    };
    for (const Datagram& d : probes) {
        a.send(d);
        h.run(0.01);
        for (const Datagram& r : a.receive())
            EXPECT_LE(r.size(), d.size()) << "reply type " << (int)r[0] << " to a datagram of type " << (int)d[0];
    }
    EXPECT_EQ(server_client_count(&h.s), 0) << "nothing was kept for a hello";

    // Hellos at the same moment are offered different slots; a connection
    // value is keyed to the address as well as the slot.
    NetPacket hello;
    packet_hello(&hello, false);
    a.send(hello);
    b.send(hello);
    h.run(0.01);
    ServerPacket wa, wb;
    Datagram da = TestClient::last_of(a.receive(), SPKT_WELCOME), db = TestClient::last_of(b.receive(), SPKT_WELCOME);
    ASSERT_TRUE(packet_read_server(da.data(), (int)da.size(), &wa));
    ASSERT_TRUE(packet_read_server(db.data(), (int)db.size(), &wb));
    EXPECT_EQ(wa.version, NET_SERVER_VERSION);
    EXPECT_NE(wa.slot, wb.slot);
    EXPECT_NE(wa.connection, 0);
    NetAddress other = {0x7f000001, (uint16_t)(udp_local_port(&a.socket) + 1)};
    NetAddress mine = {0x7f000001, (uint16_t)udp_local_port(&a.socket)};
    EXPECT_NE(server_connection_value(&h.s.guard, mine, wa.slot, 7), server_connection_value(&h.s.guard, other, wa.slot, 7));

    // Client information with another connection value is ignored; with its own it joins.
    uint8_t proof[4] = {0};
    NetPacket info;
    packet_client_info(&info, wa.slot, wa.connection + 1, proof, "kx125\n20\nAnn");
    a.send(info);
    h.run(0.01);
    EXPECT_TRUE(a.receive().empty());
    EXPECT_EQ(server_client_count(&h.s), 0);
    packet_client_info(&info, wa.slot, wa.connection, proof, "kx125\n20\nAnn");
    a.send(info);
    h.run(0.01);
    Datagram track = TestClient::last_of(a.receive(), SPKT_TRACK);
    ServerPacket t;
    ASSERT_TRUE(packet_read_server(track.data(), (int)track.size(), &t));
    EXPECT_EQ(t.track.track, "oakbasin");
    EXPECT_EQ(t.track.laps, 1);
    // The track packet carries the hash a client's race session computes
    // (its starting gates' shape included).
    ASSERT_TRUE(physics_world_init());
    auto session = std::make_unique<Session>();
    session->settings.track = "oakbasin";
    SessionParams sp;
    sp.lineup.fill(LINEUP_EMPTY);
    ASSERT_TRUE(session_start(session.get(), sp));
    EXPECT_EQ(memcmp(session->track.hash, t.track.hash, 20), 0);
    session_end(session.get());
    EXPECT_NE(h.log_text().find("join slot " + std::to_string(wa.slot)), std::string::npos) << h.log_text();
}

TEST(Server, PasswordAndFullServer)
{
    ServerConfig c = one_lap();
    c.password = "gravel";
    c.max_clients = 1;
    ServerHarness h(c);
    NEED_SERVER(h);
    TestClient a(h.server_address), b(h.server_address);
    Datagram m = TestClient::last_of(a.join(h, "kx125\n20\nAnn", "sand"), SPKT_MESSAGE);
    EXPECT_EQ(std::string(m.begin() + 1, m.end()), "Wrong password\n");
    EXPECT_EQ(server_client_count(&h.s), 0);
    EXPECT_FALSE(TestClient::last_of(a.join(h, "kx125\n20\nAnn", "gravel"), SPKT_TRACK).empty());
    EXPECT_EQ(server_client_count(&h.s), 1);

    NetPacket hello;
    packet_hello(&hello, true);
    b.send(hello);
    h.run(0.01);
    EXPECT_EQ(TestClient::last_of(b.receive(), SPKT_FULL), (Datagram{SPKT_FULL}));
}

// A rider's name, number and bike are his to choose: the join, race start
// and leave lines show them without his escape codes and line breaks, so
// nothing reaches the operator's terminal or forges a line of the log.
TEST(Server, LogLinesShowRidersChoicesWithoutControlCharacters)
{
    ServerHarness h(one_lap());
    NEED_SERVER(h);
    TestClient a(h.server_address);
    std::string info = "kx\x1b[2J125\n6\x07\n\x1b]0;owned\x07Mal\rleave slot 9: forged\x7f";
    ASSERT_FALSE(TestClient::last_of(a.join(h, info), SPKT_TRACK).empty());
    NetPacket p;
    packet_race_ack(&p, CPKT_TRACK_ACK, a.slot, a.connection, 1);
    a.send(p);
    h.run(1.1);  // the line-up closes
    packet_disconnect(&p, a.slot, a.connection);
    a.send(p);
    h.run(0.01);
    std::string log = h.log_text();
    for (const char* line : {"join slot 0 127.0.0.1:", "starts with 1 riders: #6 ]0;ownedMalleave slot 9: forged",
                             "leave slot 0 127.0.0.1:"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_NE(log.find("#6 ]0;ownedMalleave slot 9: forged (kx[2J125)"), std::string::npos) << log;
    for (char ch : log)
        EXPECT_TRUE(ch == '\n' || ((unsigned char)ch >= 32 && ch != 127)) << "byte " << (int)(unsigned char)ch;
    for (size_t at = 0; at < log.size(); at = log.find('\n', at) + 1)
        EXPECT_EQ(log.compare(at, 3, "[20"), 0) << "every line is an entry of its own: " << log.substr(at, 60);
}

TEST(Server, DatagramsForAClientFromElsewhereOrWithAnotherConnectionAreIgnored)
{
    ServerHarness h(one_lap());
    NEED_SERVER(h);
    TestClient a(h.server_address), spoof(h.server_address);
    ASSERT_FALSE(TestClient::last_of(a.join(h, "kx125\n20\nAnn"), SPKT_TRACK).empty());
    NetPacket p;
    packet_disconnect(&p, a.slot, a.connection);
    spoof.send(p);  // right slot and connection, wrong address
    packet_disconnect(&p, a.slot, a.connection ^ 0x5a5a);
    a.send(p);      // right address, wrong connection
    packet_disconnect(&p, (a.slot + 1) % NET_SLOTS, a.connection);
    a.send(p);      // another slot
    h.run(0.05);
    EXPECT_EQ(server_client_count(&h.s), 1);
    packet_disconnect(&p, a.slot, a.connection);
    a.send(p);
    h.run(0.05);
    EXPECT_EQ(server_client_count(&h.s), 0);
    EXPECT_EQ(TestClient::last_of(a.receive(), SPKT_DISCONNECTED), (Datagram{SPKT_DISCONNECTED}));
    EXPECT_NE(h.log_text().find("leave slot 0"), std::string::npos);
}

TEST(Server, AFloodFromOneAddressIsHeldToItsBudget)
{
    ServerHarness h(one_lap());
    NEED_SERVER(h);
    TestClient flood(h.server_address), honest(h.server_address);
    NetPacket hello;
    packet_hello(&hello, false);
    int welcomes = 0;
    for (int round = 0; round < 15; ++round) {  // in rounds the socket's buffer holds
        for (int i = 0; i < 200; ++i)
            flood.send(hello);
        h.run(0.01);
        for (const Datagram& d : flood.receive())
            welcomes += d[0] == SPKT_WELCOME;
    }
    EXPECT_LE(welcomes, 10) << "connection attempts of one address are budgeted";
    EXPECT_GT(h.s.guard.dropped, 2900);
    EXPECT_FALSE(TestClient::last_of(honest.join(h, "kx125\n20\nAnn"), SPKT_TRACK).empty())
        << "another address still gets in";

    // A known client's own budget: bursts beyond it are dropped, the client stays.
    uint8_t record[NET_STATE_BYTES] = {0};
    NetPacket st;
    long long before = h.s.guard.dropped;
    for (int i = 0; i < 2000; ++i) {
        packet_rider_state(&st, honest.slot, honest.connection, 1, 0, i, record);
        honest.send(st);
        if (i % 200 == 199)
            h.run(0.01);
    }
    EXPECT_GT(h.s.guard.dropped - before, 1000);
    EXPECT_EQ(server_client_count(&h.s), 1);
}

// Two scripted riders join, are lined up, see each other's states and
// report their gates; the server decides the order from the reports.
TEST(Server, ARaceIsDecidedFromGateReports)
{
    ServerHarness h(one_lap());
    NEED_SERVER(h);
    TestClient a(h.server_address), b(h.server_address);
    ASSERT_FALSE(TestClient::last_of(a.join(h, "kx125\n20\nAnn"), SPKT_TRACK).empty());
    ASSERT_FALSE(TestClient::last_of(b.join(h, "yz125\n31\nBo"), SPKT_TRACK).empty());
    NetPacket p;
    for (TestClient* c : {&a, &b}) {
        packet_race_ack(&p, CPKT_TRACK_ACK, c->slot, c->connection, 1);
        c->send(p);
    }
    h.run(1.1);  // the line-up closes 5 s before a start 6 s away
    ASSERT_EQ(h.s.race.phase, RACE_RUNNING);
    ASSERT_EQ(h.s.race.lineup_count, 2);

    // Each learns of the other, then gets its place on the gate.
    for (TestClient* c : {&a, &b}) {
        TestClient* other = c == &a ? &b : &a;
        c->receive();
        packet_race_ack(&p, CPKT_TRACK_ACK, c->slot, c->connection, 1);
        c->send(p);
        h.run(0.01);
        std::vector<Datagram> got = c->receive();
        Datagram rider = TestClient::last_of(got, SPKT_OTHER_RIDER);
        ServerPacket sp;
        ASSERT_TRUE(packet_read_server(rider.data(), (int)rider.size(), &sp));
        EXPECT_EQ(sp.rider_slot, other->slot);
        EXPECT_TRUE(TestClient::last_of(got, SPKT_SLOT).empty()) << "no place before every rider is known";
        packet_bike_ack(&p, c->slot, c->connection, 1, other->slot);
        c->send(p);
        h.run(0.01);
        Datagram slot = TestClient::last_of(c->receive(), SPKT_SLOT);
        ASSERT_TRUE(packet_read_server(slot.data(), (int)slot.size(), &sp));
        EXPECT_EQ(sp.rider_slot, c == &a ? 0 : 1) << "racing slots in the order they joined";
        packet_race_ack(&p, CPKT_READY, c->slot, c->connection, 1);
        c->send(p);
    }
    h.run(0.01);
    EXPECT_FALSE(TestClient::last_of(a.receive(), SPKT_CLOCK).empty());
    b.receive();

    // A's state reaches B within a tick, stamped with A's clock.
    uint8_t record[NET_STATE_BYTES];
    memset(record, 0x42, sizeof record);
    packet_rider_state(&p, a.slot, a.connection, 1, 700, 704, record);
    a.send(p);
    h.run(0.01);
    Datagram states = TestClient::last_of(b.receive(), SPKT_STATES);
    ServerPacket sp;
    ASSERT_TRUE(packet_read_server(states.data(), (int)states.size(), &sp));
    ASSERT_EQ(sp.count, 1);
    StateEntry e;
    ASSERT_TRUE(packet_state_entry(states.data(), (int)states.size(), 0, &e));
    EXPECT_EQ(e.slot, a.slot);
    EXPECT_EQ(e.tick, 704);
    EXPECT_EQ(e.record[0], 0x42);

    // Both ride the lap; B crosses the line first.
    const GateCourse& course = h.s.race.course;
    ASSERT_GT(course.first_count, 0);
    int32_t seq[NET_SLOTS] = {0};
    auto report = [&](TestClient& c, int position, int tick) {
        uint8_t payload[12];
        NetPacket w;
        packet_put_i32(&w, 1);
        packet_put_i32(&w, position);
        packet_put_i32(&w, tick);
        memcpy(payload, w.data, 12);
        packet_client_reliable(&p, c.slot, c.connection, seq[c.slot]++, REL_GATE_TIME, payload, 12);
        c.send(p);
        h.run(0.01);
    };
    h.run(6);
    int start = h.s.race.announce.start_tick;
    // A report from a clock well ahead of the server's (the server stalled)
    // is neither acknowledged nor lost: its repeat is taken once the race
    // clock has come that far.
    auto acked = [](const std::vector<Datagram>& got) { return !TestClient::last_of(got, SPKT_ACK).empty(); };
    a.receive();
    int early = server_race_tick(&h.s) + 3 * 128;
    report(a, 0, early);
    EXPECT_FALSE(acked(a.receive()));
    EXPECT_EQ(h.s.race.progress[a.slot].gates_passed, 0);
    h.run(2.5);
    --seq[a.slot];
    report(a, 0, early);
    EXPECT_TRUE(acked(a.receive()));
    EXPECT_EQ(h.s.race.progress[a.slot].gates_passed, 1);
    start = early - 12;  // the rest of the race from there
    for (int pos = 0; pos < course.first_count; ++pos) {
        report(b, pos, start + 10 + 5 * pos);
        if (pos > 0)
            report(a, pos, start + 12 + 5 * pos);
    }
    h.run(0.1);
    std::string log = h.log_text();
    size_t result = log.find("result race 1 on oakbasin: 1. slot 1 #31 Bo");
    EXPECT_NE(result, std::string::npos) << log;
    EXPECT_NE(log.find("2. slot 0 #20 Ann", result), std::string::npos) << log;
    EXPECT_EQ(h.s.race.phase, RACE_RESULTS);

    // B's gate reports reached A, and after them, on the same ordered
    // stream, the server's order as a results keyword.
    std::vector<std::string> reliable;  // A's reliable messages in order: "gate" or the keyword
    auto keyword_seen = [&]() { return !reliable.empty() && reliable.back().compare(0, 8, "results ") == 0; };
    for (int round = 0; round < 150 && !keyword_seen(); ++round) {
        for (const Datagram& d : a.receive()) {
            ServerPacket sp;
            if (!packet_read_server(d.data(), (int)d.size(), &sp) || sp.type != SPKT_RELIABLE)
                continue;
            NetPacket ack;
            packet_client_ack(&ack, a.slot, a.connection, sp.sequence);
            a.send(ack);
            if ((int)reliable.size() == sp.sequence)
                reliable.push_back(sp.subtype == REL_GATE_TIME
                                       ? "gate"
                                       : std::string((const char*)sp.payload, (size_t)sp.payload_length));
        }
        h.run(0.01);
    }
    int gates_heard = (int)std::count(reliable.begin(), reliable.end(), "gate");
    EXPECT_EQ(gates_heard, course.first_count);
    ASSERT_FALSE(reliable.empty());
    EXPECT_EQ(reliable.back(), "results 1 1 0");

    // After the pause the next race is announced to both.
    h.run(2.1);
    EXPECT_EQ(h.s.race.id, 2);
    EXPECT_FALSE(TestClient::last_of(a.receive(), SPKT_NEW_RACE).empty());
}

}  // namespace
