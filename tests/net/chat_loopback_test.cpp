// Chat between players through the race server on loopback: the server
// runs in-process with its clock stepped by the test, each player has the
// game's client with a session of its own, and lines go in through the
// chat line's `chat_send` and come out in the other player's message list.
#include "core/cameras.h"
#include "core/console.h"
#include "core/message_log.h"
#include "core/session.h"
#include "net/client.h"
#include "physics/bike.h"
#include "server_fixture.h"
#include "ui/chat.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct Player {
    std::unique_ptr<Session> session = std::make_unique<Session>();
    NetClient net;
    MessageLog messages;
    ChatLine chat;
    FreeCamera camera;

    explicit Player(const char* name)
    {
        message_log_clear(&messages);
        net.messages = &messages;
        net.own_info.bike = "kx125";
        net.own_info.number = "7";
        net.own_info.name = name;
    }
    ~Player()
    {
        net_reset(&net);
        session_end(session.get());
    }
    // What the game hands the chat line for one line typed at `now`.
    bool say(const std::string& text, double now)
    {
        ConsoleTarget t;
        t.session = session.get();
        t.messages = &messages;
        t.real_clock = now;
        t.free_camera = &camera;
        t.server = net_chat_queue(&net);
        return chat_send(&chat, &t, text);
    }
    int heard(const std::string& line) const
    {
        int n = 0;
        for (const auto& l : messages.lines)
            n += line == l;
        return n;
    }
};

struct ChatRace {
    ServerHarness h;
    Player ann{"Ann"}, bob{"Bob"};
    double now = 100;  // the players' real clock

    ChatRace() : h(config()) {}
    static ServerConfig config()
    {
        ServerConfig c;
        c.tracks = {"oakbasin"};
        c.laps = 1;
        return c;
    }
    // Both clients and the server run side by side for up to `seconds`,
    // stopping early once `done` holds.
    template <class Done>
    bool run_until(double seconds, Done done)
    {
        for (int i = 0; i < seconds * 128; ++i) {
            if (done())
                return true;
            now += 1.0 / 128;
            for (Player* p : {&ann, &bob})
                net_pass(&p->net, p->session.get(), now);
            h.run(1.0 / 128);
        }
        return done();
    }
};

TEST(ChatOnLoopback, ALineReachesTheOtherPlayerCleanedAndTheSpamRuleHoldsTheNext)
{
    ChatRace r;
    if (!r.h.data.ready)
        GTEST_SKIP() << "the game data set is not built";
    ASSERT_TRUE(r.h.ok);
    ASSERT_TRUE(physics_world_init());
    EXPECT_EQ(net_chat_queue(&r.ann.net), nullptr);  // not connected yet
    std::string address = "127.0.0.1:" + std::to_string(r.h.server_address.port);
    ASSERT_TRUE(net_connect(&r.ann.net, address, r.now));
    ASSERT_TRUE(net_connect(&r.bob.net, address, r.now));
    auto in_race = [](const Player& p) { return p.net.state == NET_SLOT_ASSIGNED || p.net.state == NET_RACING; };
    ASSERT_TRUE(r.run_until(30, [&] { return in_race(r.ann) && in_race(r.bob); }))
        << net_state_name(r.ann.net.state) << " " << net_state_name(r.bob.net.state);

    // A peer could send anything: escapes and line breaks are left out.
    const double first = r.now;
    EXPECT_TRUE(r.ann.say("gg\x1b[2J\r\nall", first));
    const std::string shown = "Ann: gg[2Jall";
    EXPECT_EQ(r.ann.heard(shown), 0);  // not shown before the server relays it
    ASSERT_TRUE(r.run_until(5, [&] { return r.bob.heard(shown) > 0; })) << message_log_line(&r.bob.messages, 0);
    EXPECT_TRUE(r.run_until(5, [&] { return r.ann.heard(shown) > 0; }));  // everyone sees it, the sender too
    EXPECT_NE(r.h.log_text().find("chat slot " + std::to_string(r.ann.net.slot) + " " + shown), std::string::npos)
        << r.h.log_text();

    // A second line within 2 s is refused and never leaves the client;
    // the other player's rule is his own.
    size_t waiting = r.ann.net.outgoing.messages.size();
    EXPECT_FALSE(r.ann.say("again", first + 1));
    EXPECT_STREQ(message_log_line(&r.ann.messages, 0), "No one likes a spammer");
    EXPECT_EQ(r.ann.net.outgoing.messages.size(), waiting);
    EXPECT_TRUE(r.bob.say("hi Ann", first + 1));
    EXPECT_TRUE(r.run_until(5, [&] { return r.ann.heard("Bob: hi Ann") > 0; }));

    // Once the time is up the next line goes through.
    r.run_until(3, [] { return false; });
    EXPECT_TRUE(r.ann.say("again", r.now));
    EXPECT_TRUE(r.run_until(5, [&] { return r.bob.heard("Ann: again") > 0; }));
    EXPECT_EQ(r.bob.heard("Ann: again"), 1);
}

}  // namespace
