// The chat line: a one-line text field ("> ", up to 119 characters) shown
// below the newest 50 lines of the message list, with a history of the
// lines typed. A submitted line that begins with "/" or a backslash is a
// console command (core/console.h); any other is a chat message for the
// race server. The field's text, the history and the scroll position stay
// when the line is closed and opened again. Nothing here draws:
// menu_draw.cpp does.
#pragma once
#include "files/config.h"
#include "ui/widgets.h"

#include <string>

struct ConsoleTarget;

constexpr int CHAT_FIELD_MAX = 119;     // characters of the field
constexpr int CHAT_HISTORY = 100;       // history slots, slot 0 included
constexpr int CHAT_ROWS = 50;           // message lines shown above the field
constexpr int CHAT_LINES = 53;          // the text space the line is drawn in is this many lines tall
constexpr int CHAT_SCROLL_MAX = 950;    // lines the view can be moved back
constexpr double CHAT_SPAM_SECONDS = 2; // a chat line less than this after the last is refused

struct ChatLine {
    ConfigSetting text;     // the field's text (kind text, at most CHAT_FIELD_MAX characters)
    Widget field;           // the field edited: label "> ", insert mode, its setting is `text`
    // Slot 0: the line being edited while browsing; 1 and up: the lines
    // submitted, newest first. Each at most CHAT_FIELD_MAX characters.
    std::string history[CHAT_HISTORY];
    int count = 1;          // slots in use, slot 0 included: 1..CHAT_HISTORY
    int index = 0;          // the slot shown while browsing, 0..count-1; 0 the line being edited
    int scroll = 0;         // lines the message view is moved back from the newest, 0..CHAT_SCROLL_MAX
    double last_chat;       // real clock of the last chat line that passed the spam rule; -infinity before the first
    bool drop_next_char = false;  // opened by a key: the character that key types is not text

    ChatLine();
    ChatLine(const ChatLine&) = delete;
    ChatLine& operator=(const ChatLine&) = delete;
};

// The line is being shown: by_key when a keyboard key opened it (the
// character that key is about to type is dropped).
void chat_open(ChatLine* chat, bool by_key);

// One pressed key, button or typed character while the chat line is shown:
// "enter" submits, "up" and "down" browse the history (the text left is
// written back into its slot, so an edited recalled line keeps the edit),
// "page up" and "page down" scroll the message view, anything else edits
// the field. Commands and chat act on the target.
void chat_input(ChatLine* chat, int code, const MenuKeys& keys, ConsoleTarget* target);

// Submits the field's text: a command or a chat message. Unless it ended
// early (no command matched, a command without the rider it needs, or the
// spam rule) the line goes into the history and the field is emptied;
// an early end leaves the field, the history and the scroll as they were.
void chat_submit(ChatLine* chat, ConsoleTarget* target);

// Sends one chat line: refused with "No one likes a spammer" (false, an
// early end) within 2 s of real clock of the last line that passed;
// otherwise "Not connected to server" without a connection, else queued
// for the server as a reliable chat message of at most 466 bytes. The
// line is not shown here: the server relays it back to everyone.
bool chat_send(ChatLine* chat, ConsoleTarget* target, const std::string& text);

// The field's text.
const std::string& chat_text(const ChatLine& chat);
