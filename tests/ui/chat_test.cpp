// The chat line as a player uses it: typing, history browsing that keeps
// edits, scrolling, which submitted lines enter the history, the spam rule
// and what a connection gets; and relayed chat cleaned before it is shown.
#include "ui/chat.h"

#include "core/cameras.h"
#include "core/console.h"
#include "core/message_log.h"
#include "core/session.h"
#include "files/config.h"
#include "net/packet.h"
#include "net/reliable.h"
#include "test_support.h"
#include "ui/menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The special keys use codes above 255, so no byte sent through type() can be taken for one of
// them.
MenuKeys test_keys()
{
    MenuKeys k{};
    k.up = 5001;
    k.down = 5002;
    k.left = 5003;
    k.right = 5004;
    k.enter = 5005;
    k.keypad_enter = 5006;
    k.esc = 5007;
    k.page_up = 5008;
    k.page_down = 5009;
    return k;
}

// No server is set, so submitted chat gets "Not connected to server"; the clock starts at 100 for
// the spam rule.
struct ChatRig {
    std::string dir = test_scratch_dir("data");
    GameDataScope data{dir};
    std::unique_ptr<Session> session = std::make_unique<Session>();
    MessageLog log;
    FreeCamera camera;
    ConsoleTarget t;
    ChatLine chat;
    MenuKeys keys = test_keys();

    ChatRig()
    {
        config_reset_defaults();
        message_log_clear(&log);
        t.session = session.get();
        t.messages = &log;
        t.free_camera = &camera;
        t.real_clock = 100;
    }
    void key(int code) { chat_input(&chat, code, keys, &t); }
    void type(const std::string& text)
    {
        for (char c : text)
            key((unsigned char)c);
    }
    // Types a line and presses "enter".
    void submit(const std::string& text)
    {
        type(text);
        key(keys.enter);
    }
    std::string last() const { return log.next ? message_log_line(&log, 0) : ""; }
};

TEST(ChatLine, BrowsingTheHistoryKeepsEditsOfRecalledLines)
{
    ChatRig rig;
    rig.submit("/fov 90");
    rig.submit("/fov 100");
    // count is one more than the lines submitted: history slot 0 holds the line being edited and
    // history[1] the newest.
    EXPECT_EQ(rig.chat.count, 3);
    EXPECT_EQ(chat_text(rig.chat), "");

    rig.type("half typed");
    rig.key(rig.keys.up);
    EXPECT_EQ(chat_text(rig.chat), "/fov 100");
    // The cursor goes to the end of the recalled line; "/fov 100" has 8 characters.
    EXPECT_EQ(rig.chat.field.cursor, 8);
    rig.key(rig.keys.up);
    EXPECT_EQ(chat_text(rig.chat), "/fov 90");
    rig.key(rig.keys.up);  // the oldest: it stops there
    EXPECT_EQ(chat_text(rig.chat), "/fov 90");
    rig.type("5");  // "/fov 905"
    rig.key(rig.keys.down);
    rig.key(rig.keys.down);
    EXPECT_EQ(chat_text(rig.chat), "half typed");
    rig.key(rig.keys.down);  // the line being edited: it stops there
    EXPECT_EQ(chat_text(rig.chat), "half typed");
    rig.key(rig.keys.up);
    rig.key(rig.keys.up);
    // The "5" typed into the recalled oldest line is still there when it is recalled again.
    EXPECT_EQ(chat_text(rig.chat), "/fov 905");
}

TEST(ChatLine, AFullHistoryKeepsTheNewestLines)
{
    ChatRig rig;
    for (int i = 0; i < 120; i++)
        rig.submit("/fov " + std::to_string(10 + i));
    EXPECT_EQ(rig.chat.count, CHAT_HISTORY);
    // 120 lines, "/fov 10" to "/fov 129": the newest sits at 1 and "/fov 31" at 99, so the oldest
    // 21 are gone.
    EXPECT_EQ(rig.chat.history[1], "/fov 129");
    EXPECT_EQ(rig.chat.history[99], "/fov 31");
    for (int i = 0; i < 150; i++)
        rig.key(rig.keys.up);
    EXPECT_EQ(chat_text(rig.chat), "/fov 31");
}

TEST(ChatLine, EarlyEndsLeaveTheLineInTheField)
{
    struct Case {
        const char* line;
        const char* answer;
    };
    const Case cases[] = {
        {"/nosuchcommand", ""},
        {"/savetrackinfo now", ""},
        {"/pipe 3", ""},  // no rider viewed
    };
    for (const Case& c : cases) {
        ChatRig rig;
        // Scroll is set to 1 first, to show that these early ends leave it alone.
        rig.key(rig.keys.page_up);
        rig.submit(c.line);
        EXPECT_EQ(chat_text(rig.chat), c.line);
        EXPECT_EQ(rig.chat.count, 1) << c.line;
        EXPECT_EQ(rig.chat.scroll, 1) << c.line;
        // Each of these failed commands keeps its text in the field, stays out of the history and
        // writes nothing to the log.
        EXPECT_EQ(rig.last(), c.answer) << c.line;
    }
}

TEST(ChatLine, TheSpamRuleRefusesASecondLineWithinTwoSeconds)
{
    ChatRig rig;
    rig.submit("hello");
    EXPECT_EQ(rig.last(), "Not connected to server");
    EXPECT_EQ(rig.chat.count, 2);  // it still counts and enters the history

    // The first line went out at 100; at 101.5 the next is refused and stays in the field.
    rig.t.real_clock += 1.5;
    rig.submit("again");
    EXPECT_EQ(rig.last(), "No one likes a spammer");
    EXPECT_EQ(chat_text(rig.chat), "again");
    EXPECT_EQ(rig.chat.count, 2);

    // At 102.0 exactly it is still refused, so the gap has to be more than 2 s.
    rig.t.real_clock += 0.5;  // 2 s after the first exactly: still too soon
    rig.key(rig.keys.enter);
    EXPECT_EQ(rig.last(), "No one likes a spammer");
    rig.t.real_clock += 0.01;  // the refusals did not move the clock on
    rig.key(rig.keys.enter);
    EXPECT_EQ(rig.last(), "Not connected to server");
    EXPECT_EQ(chat_text(rig.chat), "");

    // An empty line is chat like any other.
    rig.t.real_clock += 3;
    rig.key(rig.keys.enter);
    // "hello", "again" and the empty line, plus slot 0.
    EXPECT_EQ(rig.chat.count, 4);
    EXPECT_EQ(rig.chat.history[1], "");
}

TEST(ChatLine, ConnectedChatIsQueuedForTheServerAndNotShown)
{
    ChatRig rig;
    ReliableQueue queue;
    rig.t.server = &queue;
    rig.submit("gg all");
    ASSERT_EQ(queue.messages.size(), 1u);
    // With a server set, the text goes out as a reliable message of subtype 19 and nothing is
    // logged locally, but the line still enters the history.
    EXPECT_EQ(queue.messages[0].subtype, 19);
    EXPECT_EQ(std::string(queue.messages[0].payload.begin(), queue.messages[0].payload.end()), "gg all");
    EXPECT_EQ(rig.log.next, 0);
    EXPECT_EQ(rig.chat.count, 2);
}

TEST(ChatLine, ScrollingStopsAtBothEnds)
{
    ChatRig rig;
    for (int i = 0; i < 1000; i++)
        rig.key(rig.keys.page_up);
    // Page up and down clamp at CHAT_SCROLL_MAX and 0 rather than wrapping.
    EXPECT_EQ(rig.chat.scroll, CHAT_SCROLL_MAX);
    for (int i = 0; i < 1000; i++)
        rig.key(rig.keys.page_down);
    EXPECT_EQ(rig.chat.scroll, 0);
}

TEST(ChatLine, TheKeyThatOpensItTypesNothing)
{
    ChatRig rig;
    // Opening by key drops the next character typed ("t"); the text and the cursor are kept across
    // reopening.
    chat_open(&rig.chat, true);
    rig.type("thi");
    EXPECT_EQ(chat_text(rig.chat), "hi");
    chat_open(&rig.chat, true);
    // A special key first uses up the skip, so "!" is typed at the cursor, between "h" and "i".
    rig.key(rig.keys.left);  // a key first: the next character is text
    rig.type("!");
    EXPECT_EQ(chat_text(rig.chat), "h!i");
    chat_open(&rig.chat, false);  // a pad button types nothing of its own
    rig.type("x");
    EXPECT_EQ(chat_text(rig.chat), "h!xi");
}

TEST(ChatLine, TheMenuHandsEveryKeyToTheChatLine)
{
    Menu m;
    m.keys = test_keys();
    menu_open(&m, SCREEN_CHAT);
    EXPECT_TRUE(menu_shown(m));
    // On the chat screen even the navigation keys come back as chat actions carrying their code,
    // and the menu's selection stays 0.
    for (int code : {m.keys.up, m.keys.down, m.keys.enter, int('a')}) {
        MenuAction a = menu_input(&m, code);
        EXPECT_EQ(a.kind, MENU_ACT_CHAT);
        EXPECT_EQ(a.code, code);
    }
    EXPECT_EQ(m.current, 0);
}

TEST(RelayedChat, ControlCharactersAreLeftOut)
{
    const std::string sent = std::string("hi\x1b[2J\r\nthere\t\x7f!") + '\0' + "hidden";
    // Escape, CR, LF, tab and DEL are removed, and the text ends at the NUL, so "hidden" is
    // dropped.
    EXPECT_EQ(packet_chat_text((const uint8_t*)sent.data(), int(sent.size())), "hi[2Jthere!");
    const uint8_t high[] = {'c', 0xe9, 'a'};
    // Bytes above 127, such as 0xE9, are kept as they are.
    EXPECT_EQ(packet_chat_text(high, 3), "c\xe9" "a");
    EXPECT_EQ(packet_chat_text(nullptr, 0), "");
}

}  // namespace
