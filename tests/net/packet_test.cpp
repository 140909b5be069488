// The race protocol's datagrams: layouts both ways, the length and range
// checks on everything read, rider-information texts, the password proof,
// the reliable queue, the fake lag pool, address texts and the server-name
// history.
#include "files/ripemd160.h"
#include "net/lag.h"
#include "net/packet.h"
#include "net/reliable.h"
#include "net/rider_info.h"
#include "net/server_history.h"
#include "net/udp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Copies exactly the first length bytes of the packet's buffer, so a whole layout can be compared
// against one vector literal and stale bytes past the end never count.
std::vector<uint8_t> bytes(const NetPacket& p) { return std::vector<uint8_t>(p.data, p.data + p.length); }

TEST(Packet, ClientPacketsHaveTheirLayoutAndReadBack)
{
    NetPacket p;
    packet_hello(&p, true);
    // The hello sent with its flag set is 13 bytes; pinning every byte means any change in field
    // order, width or byte order fails here.
    EXPECT_EQ(bytes(p), (std::vector<uint8_t>{0, 1, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0}));

    uint8_t record[NET_STATE_BYTES];
    for (int i = 0; i < NET_STATE_BYTES; ++i)
        record[i] = (uint8_t)(100 + i);
    // The rider state is 60 bytes: a type byte, five four-byte fields (slot, connection, race,
    // server tick, client clock) ending at offset 21, then the NET_STATE_BYTES record, which is 39
    // bytes.
    packet_rider_state(&p, 7, -2, 3, 500, 496, record);
    ASSERT_EQ(p.length, 60);
    EXPECT_EQ(p.data[0], 11);
    EXPECT_EQ(p.data[1], 7);
    EXPECT_EQ(p.data[5], 0xfe);  // -2, little-endian
    // Offset 8 is the top byte of the connection field at 5..8, so 0xff there shows -2 is written
    // across all four bytes, not just the low one.
    EXPECT_EQ(p.data[8], 0xff);
    EXPECT_EQ(p.data[21], 100);
    ClientPacket c;
    ASSERT_TRUE(packet_read_client(p.data, p.length, &c));
    EXPECT_EQ(c.type, CPKT_RIDER_STATE);
    EXPECT_EQ(c.slot, 7);
    EXPECT_EQ(c.connection, -2);
    EXPECT_EQ(c.race_id, 3);
    EXPECT_EQ(c.server_tick, 500);
    EXPECT_EQ(c.client_clock, 496);
    EXPECT_EQ(memcmp(c.record, record, NET_STATE_BYTES), 0);

    uint8_t proof[4] = {1, 2, 3, 4};
    // The header is 41 bytes and the rider text "kx125\n20\nAnn" adds 12; bytes 13 through 40 of
    // the header must come out as zeros.
    packet_client_info(&p, 2, 99, proof, "kx125\n20\nAnn");
    ASSERT_EQ(p.length, 41 + 12);
    for (int i = 13; i < 41; ++i)
        EXPECT_EQ(p.data[i], 0) << i;
    ASSERT_TRUE(packet_read_client(p.data, p.length, &c));
    EXPECT_EQ(memcmp(c.proof, proof, 4), 0);
    EXPECT_EQ(std::string((const char*)c.payload, (size_t)c.payload_length), "kx125\n20\nAnn");

    const uint8_t chat[] = {'h', 'i'};
    // Two chat bytes make 16, so the reliable header is 14 bytes; reading it back must recover the
    // sequence and subtype given here.
    packet_client_reliable(&p, 1, 5, 9, REL_CHAT, chat, 2);
    ASSERT_EQ(p.length, 16);
    ASSERT_TRUE(packet_read_client(p.data, p.length, &c));
    EXPECT_EQ(c.sequence, 9);
    EXPECT_EQ(c.subtype, REL_CHAT);
    EXPECT_EQ(c.payload_length, 2);

    // Disconnect is 9 bytes (type, slot, connection). Restart adds a four-byte field whose low
    // byte at offset 9 is 1, and the bike acknowledgment adds two fields for 17.
    packet_restart(&p, 1, 5);
    EXPECT_EQ(p.length, 13);
    EXPECT_EQ(p.data[9], 1);
    packet_disconnect(&p, 1, 5);
    EXPECT_EQ(p.length, 9);
    packet_bike_ack(&p, 1, 5, 2, 40);
    EXPECT_EQ(p.length, 17);
}

TEST(Packet, ServerPacketsHaveTheirLayoutAndReadBack)
{
    NetPacket p;
    TrackAnnouncement t;
    t.race_id = 4;
    t.time_limit = 0;
    t.laps = 2;
    t.start_tick = 1920;
    for (int i = 0; i < 20; ++i)
        t.hash[i] = (uint8_t)i;
    t.track = "oakbasin";
    // The track header is 37 bytes: a type byte, race, time limit, laps and start tick (17 bytes),
    // then the 20-byte hash; the name's 8 bytes follow.
    packet_track(&p, t);
    ASSERT_EQ(p.length, 37 + 8);
    ServerPacket s;
    ASSERT_TRUE(packet_read_server(p.data, p.length, &s));
    EXPECT_EQ(s.type, SPKT_TRACK);
    EXPECT_EQ(s.track.race_id, 4);
    EXPECT_EQ(s.track.laps, 2);
    EXPECT_EQ(s.track.start_tick, 1920);
    EXPECT_EQ(s.track.hash[19], 19);
    EXPECT_EQ(s.track.track, "oakbasin");

    StateEntry e[2];
    for (int i = 0; i < 2; ++i) {
        e[i].slot = 3 + i;
        e[i].ping = 12;
        e[i].tick = 1000 + i;
        memset(e[i].record, 0x50 + i, NET_STATE_BYTES);
    }
    // The states header is 17 bytes with the count at offset 13. Each entry is 47 bytes: a
    // four-byte word, a four-byte tick, then the 39-byte record.
    packet_states(&p, 4, 1005, 990, e, 2);
    ASSERT_EQ(p.length, 17 + 2 * 47);
    // The slot takes the low six bits and the ping sits above them, so slot 3 with ping 12 packs
    // to 12 * 64 + 3 = 771.
    EXPECT_EQ(packet_i32(p.data, 17), (12 << 6) | 3);  // the word: slot and ping
    ASSERT_TRUE(packet_read_server(p.data, p.length, &s));
    EXPECT_EQ(s.count, 2);
    EXPECT_EQ(s.server_tick, 1005);
    EXPECT_EQ(s.echoed_clock, 990);
    StateEntry back;
    ASSERT_TRUE(packet_state_entry(p.data, p.length, 1, &back));
    EXPECT_EQ(back.slot, 4);
    EXPECT_EQ(back.ping, 12);
    EXPECT_EQ(back.tick, 1001);
    EXPECT_EQ(back.record[38], 0x51);
    // Each entry is checked on its own against the length: entry 1 ends at 17 + 2 * 47 = 111, so a
    // 110-byte buffer refuses it.
    EXPECT_FALSE(packet_state_entry(p.data, p.length - 1, 1, &back)) << "the last entry is one byte short";
    p.data[17 + 47] |= 63;  // six bits of slot say 63: no rider has it
    EXPECT_FALSE(packet_state_entry(p.data, p.length, 1, &back));
    // Entry 0 still reads after entry 1 is spoiled, because entries are checked one at a time
    // rather than as a whole datagram.
    EXPECT_TRUE(packet_state_entry(p.data, p.length, 0, &back));

    // More entries than a datagram holds are left out, never written past it.
    std::vector<StateEntry> many(40, e[0]);
    // Forty entries would need 17 + 40 * 47 = 1897 bytes; the writer stores only NET_STATES_MAX of
    // them, sets the count to match and leaves the overflow flag clear.
    packet_states(&p, 4, 1, 0, many.data(), 40);
    EXPECT_FALSE(p.overflow);
    EXPECT_EQ(packet_i32(p.data, 13), NET_STATES_MAX);
    EXPECT_LE(p.length, NET_DATAGRAM_MAX);
}

// Builds an announcement with only laps, start tick and name set, leaving every other field at its
// default, so that each case can vary only the start tick.
TrackAnnouncement track_starting_at(int32_t start_tick)
{
    TrackAnnouncement t;
    t.laps = 2;
    t.start_tick = start_tick;
    t.track = "oakbasin";
    return t;
}

// A short datagram, or one whose slot, count, length or start field is out
// of range, is refused whole.
TEST(Packet, ShortOrOutOfRangeDatagramsAreRefused)
{
    NetPacket p;
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        bool server_side;  // read as a server packet (else as a client packet)
    };
    // Runs a packet writer on the shared packet and returns a copy of its bytes, so every case
    // keeps its own data even though p is reused.
    auto with = [&](void (*make)(NetPacket*)) {
        make(&p);
        return bytes(p);
    };
    std::vector<Case> cases = {
        {"empty", {}, true},
        {"unknown type", {99, 0, 0, 0, 0}, true},
        {"welcome cut short", with([](NetPacket* q) { packet_welcome(q, 1, 2, 4); }), true},
        {"welcome slot 40", with([](NetPacket* q) { packet_welcome(q, 40, 2, 4); }), true},
        {"welcome slot -1", with([](NetPacket* q) { packet_welcome(q, -1, 2, 4); }), true},
        {"track without hash", {4, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, true},
        {"other rider slot 40", with([](NetPacket* q) { packet_other_rider(q, 1, 40, "x"); }), true},
        {"slot assignment 41", with([](NetPacket* q) { packet_slot_assignment(q, 1, 41, "x"); }), true},
        {"states count 41", {11, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 41, 0, 0, 0}, true},
        {"states count -1", {11, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}, true},
        {"reliable header cut", {17, 0, 0, 0, 0}, true},
        {"rider state cut", with([](NetPacket* q) {
             uint8_t r[NET_STATE_BYTES] = {0};
             packet_rider_state(q, 1, 1, 1, 1, 1, r);
         }), false},
        {"bike ack highest 41", with([](NetPacket* q) { packet_bike_ack(q, 1, 1, 1, 41); }), false},
        {"client info header cut", std::vector<uint8_t>(40, 3), false},
        {"disconnect cut", {15, 1, 0, 0, 0, 1, 0, 0}, false},
        {"track starting before the clock", with([](NetPacket* q) { packet_track(q, track_starting_at(-1)); }), true},
        {"track starting beyond any race", with([](NetPacket* q) { packet_track(q, track_starting_at(INT32_MAX)); }), true},
    };
    // The "cut short" cases lose their last byte.
    cases[2].data.pop_back();
    // Indices 2 and 11 are the welcome and rider-state cases; adding or reordering entries in the
    // list above means these indices must change too.
    cases[11].data.pop_back();
    // Each case is read by the side that would receive it, because client and server type numbers
    // overlap (11 is a rider state from clients but a states packet from the server).
    for (const Case& c : cases) {
        if (c.server_side) {
            ServerPacket s;
            EXPECT_FALSE(packet_read_server(c.data.data(), (int)c.data.size(), &s)) << c.what;
        } else {
            ClientPacket s;
            EXPECT_FALSE(packet_read_client(c.data.data(), (int)c.data.size(), &s)) << c.what;
        }
    }
}

TEST(RiderInfo, FullAndShortFormsAndParsing)
{
    RiderInfo r{"kx125", "@rider_body-alt1.png", "@kx125-alt1.png", "@wheels-alt1.png", "@rider_head-alt2.png",
                "20", "Ann Lee"};
    // The full form joins the bike and the four skin names with "|", then puts the number and the
    // name on lines of their own.
    std::string full = rider_info_format(r, 982);
    EXPECT_EQ(full, "kx125|@rider_body-alt1.png|@kx125-alt1.png|@wheels-alt1.png|@rider_head-alt2.png\n20\nAnn Lee");
    RiderInfo back = rider_info_parse(full.data(), (int)full.size());
    EXPECT_EQ(back.bike, "kx125");
    EXPECT_EQ(back.head, "@rider_head-alt2.png");
    EXPECT_EQ(back.number, "20");
    EXPECT_EQ(back.name, "Ann Lee");
    // The full text is 91 bytes, which exceeds a limit of 40, so only the bike, number and name
    // are kept (16 bytes).
    EXPECT_EQ(rider_info_format(r, 40), "kx125\n20\nAnn Lee") << "the short form when the full one does not fit";

    struct Case {
        std::string text;
        std::string bike, wheels, head, number, name;
    };
    // The cases show these rules: the number keeps at most three characters ("1234" becomes
    // "123"), missing fields come back empty, lines after the name are dropped, and the name ends
    // at a NUL byte.
    const Case cases[] = {
        {"yz125|a|b\n1234\nBo\nextra", "yz125", "", "", "123", "Bo"},
        {"cr125|a|b|c|d|e|f\n7\nCy", "cr125", "c", "d", "7", "Cy"},  // the fifth field ends at a further "|"
        {"rm125", "rm125", "", "", "", ""},
        {std::string("kx\n5\nDa\0ve", 10), "kx", "", "", "5", "Da"},
        {"", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        RiderInfo i = rider_info_parse(c.text.data(), (int)c.text.size());
        EXPECT_EQ(i.bike, c.bike) << c.text;
        EXPECT_EQ(i.wheels, c.wheels) << c.text;
        EXPECT_EQ(i.head, c.head) << c.text;
        EXPECT_EQ(i.number, c.number) << c.text;
        EXPECT_EQ(i.name, c.name) << c.text;
    }
}

TEST(Packet, PasswordProofIsTheDigestOfPasswordAndConnectionBackwards)
{
    uint8_t proof[4];
    net_password_proof("", 1234, proof);
    EXPECT_EQ(proof[0] | proof[1] | proof[2] | proof[3], 0);

    // The digest input is the password followed by the connection's bytes, low byte first, so
    // 0x01020304 contributes 4, 3, 2, 1; the proof is the first four digest bytes in reverse
    // order.
    net_password_proof("secret", 0x01020304, proof);
    const unsigned char message[] = {'s', 'e', 'c', 'r', 'e', 't', 4, 3, 2, 1};
    Ripemd160 r;
    ripemd160_init(&r);
    ripemd160_update(&r, message, sizeof message);
    unsigned char digest[20];
    ripemd160_final(&r, digest);
    EXPECT_EQ(proof[0], digest[3]);
    EXPECT_EQ(proof[1], digest[2]);
    EXPECT_EQ(proof[2], digest[1]);
    EXPECT_EQ(proof[3], digest[0]);
    uint8_t other[4];
    net_password_proof("secret", 0x01020305, other);
    EXPECT_NE(memcmp(proof, other, 4), 0) << "the proof changes with the connection";
}

TEST(Reliable, HeadRepeatsUntilAcknowledgedInOrder)
{
    ReliableQueue q;
    const uint8_t a[] = {1};
    ASSERT_TRUE(reliable_queue_add(&q, REL_CHAT, a, 1));
    ASSERT_TRUE(reliable_queue_add(&q, REL_CHAT, a, 1));
    // The head is sent at once when first due, then held back until 0.5 seconds after that send.
    const ReliableMessage* m = reliable_queue_due(&q, 10.0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->sequence, 0);
    EXPECT_EQ(reliable_queue_due(&q, 10.4), nullptr) << "repeated half a second later";
    ASSERT_NE(reliable_queue_due(&q, 10.5), nullptr);
    EXPECT_FALSE(reliable_queue_ack(&q, 1)) << "only the head's acknowledgment removes it";
    EXPECT_TRUE(reliable_queue_ack(&q, 0));
    // After the head is acknowledged, the next message is due straight away at 10.6 rather than
    // half a second after the last send.
    m = reliable_queue_due(&q, 10.6);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->sequence, 1);

    // Adds past RELIABLE_QUEUE_MAX are refused, so the queue stops at that size instead of
    // growing.
    for (int i = 0; i < RELIABLE_QUEUE_MAX + 10; ++i)
        reliable_queue_add(&q, REL_CHAT, a, 1);
    EXPECT_EQ((int)q.messages.size(), RELIABLE_QUEUE_MAX) << "the queue is bounded";

    // The receiver takes only the sequence equal to expected and then moves expected on by one;
    // anything else is dropped so that messages are handled once and in order.
    int32_t expected = 0;
    EXPECT_TRUE(reliable_accept(&expected, 0));
    EXPECT_FALSE(reliable_accept(&expected, 0)) << "a repeat is processed once";
    EXPECT_FALSE(reliable_accept(&expected, 2)) << "one that came early waits for its resend";
    EXPECT_TRUE(reliable_accept(&expected, 1));
    EXPECT_TRUE(reliable_accept(&expected, 2));
}

TEST(Address, TargetsSplitAtTheLastNumericColon)
{
    struct Case {
        const char* text;
        const char* host;
        int port;
    };
    // The default port is 19800. Only the last colon counts, and only when a number from 0 to
    // 65535 follows it; otherwise the suffix stays part of the host. Any text before an earlier
    // colon is dropped.
    const Case cases[] = {
        {"race.example", "race.example", 19800},
        {"race.example:19801", "race.example", 19801},
        {"kestrum:race.example:19801", "race.example", 19801},
        {"kestrum:race.example", "race.example", 19800},
        {"race.example:abc", "race.example:abc", 19800},
        {"race.example:", "race.example:", 19800},
        {"race.example:99999", "race.example:99999", 19800},
        {"127.0.0.1:0", "127.0.0.1", 0},
    };
    for (const Case& c : cases) {
        NetTarget t = net_target_parse(c.text);
        EXPECT_EQ(t.host, c.host) << c.text;
        EXPECT_EQ(t.port, c.port) << c.text;
    }
    NetAddress a;
    ASSERT_TRUE(net_resolve(net_target_parse("kestrum:127.0.0.1:19801"), &a));
    EXPECT_EQ(a.ip, 0x7f000001u);
    EXPECT_EQ(a.port, 19801);
    EXPECT_FALSE(net_resolve(net_target_parse(""), &a));
}

TEST(Lag, DelayAndLossHoldOrDropDatagrams)
{
    // A delay in milliseconds is turned into seconds and held between 0 and 1, and loss is held at
    // 100 percent at most.
    EXPECT_EQ(lag_delay_from_ms(2500), 1.0);
    EXPECT_EQ(lag_delay_from_ms(-5), 0.0);
    EXPECT_EQ(lag_loss_clamp(150), 100);

    LagPool pool;
    pool.delay = 0.2;
    NetAddress from{0x7f000001, 1};
    const uint8_t d[] = {1, 2, 3};
    // A datagram put in at 1.0 with a 0.2-second delay can be taken at 1.2 and not before, so at
    // 1.19 the take fails.
    lag_put(&pool, 1.0, from, d, 3);
    LagDatagram out;
    EXPECT_FALSE(lag_take(&pool, 1.19, &out));
    ASSERT_TRUE(lag_take(&pool, 1.2, &out));
    EXPECT_EQ(out.length, 3);

    pool.loss = 100;
    for (int i = 0; i < 2000; ++i)
        lag_put(&pool, 1.0, from, d, 3);
    EXPECT_TRUE(pool.waiting.empty()) << "full loss delivers nothing";

    // At ten percent loss, enough of the 2000 puts survive to fill the pool, and the rest are not
    // kept.
    pool.loss = 10;
    for (int i = 0; i < 2000; ++i)
        lag_put(&pool, 1.0, from, d, 3);
    EXPECT_EQ((int)pool.waiting.size(), LAG_POOL_MAX) << "the pool is bounded";
}

TEST(ServerHistory, NewestFirstSixteenKeptAndTheCursorSteps)
{
    ServerHistory h;
    // Names are stored newest first and at most 16 are kept, so the 17th connection drops
    // "server1".
    for (int i = 1; i <= 17; ++i)
        server_history_connect(&h, "server" + std::to_string(i));
    EXPECT_EQ(h.names[0], "server17");
    EXPECT_EQ(h.names[15], "server2") << "the 17th name pushed the oldest out";
    server_history_connect(&h, "server17");
    EXPECT_EQ(h.names[1], "server16") << "the newest again is not added twice";
    server_history_connect(&h, "");
    EXPECT_EQ(h.names[0], "server17");

    ServerHistory few;
    server_history_connect(&few, "a");
    server_history_connect(&few, "b");
    std::string field = "typing";
    // The cursor starts at -1. A step of +1 moves to older entries and -1 to newer ones, copying
    // the entry into the field; a step fails at an empty entry or when it would go beyond -1.
    EXPECT_TRUE(server_history_step(&few, +1, &field));
    EXPECT_EQ(field, "b");
    EXPECT_TRUE(server_history_step(&few, +1, &field));
    EXPECT_EQ(field, "a");
    EXPECT_FALSE(server_history_step(&few, +1, &field)) << "empty entries are not stepped to";
    EXPECT_TRUE(server_history_step(&few, -1, &field));
    EXPECT_EQ(field, "b");
    EXPECT_TRUE(server_history_step(&few, -1, &field));
    EXPECT_EQ(few.cursor, -1);
    EXPECT_FALSE(server_history_step(&few, -1, &field));
}

}  // namespace
