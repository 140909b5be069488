/*
 * Drives the chat line's editing and history. chat_input routes each code to submitting, history
 * browsing, scrolling or the text widget. chat_submit hands the text either to the console or to
 * chat_send, then records it unless that ended early. The history array, count and index on
 * ChatLine are changed in this file only by browse and record, which keep index within 0..count-1.
 */
#include "ui/chat.h"

#include "core/console.h"
#include "core/message_log.h"
#include "net/packet.h"
#include "net/reliable.h"
#include "platform/controls.h"

#include <algorithm>
#include <limits>

namespace {

bool is_key(int code, int key)
{
    // A key value of 0 is unbound and never matches, not even a code of 0.
    return key != 0 && code == key;
}

bool is_typed_character(int code)
{
    return code >= CONTROL_CHAR_FIRST && code <= CONTROL_CHAR_LAST;
}

void set_text(ChatLine* chat, const std::string& text)
{
    // Cutting the text to the field's limit keeps a recalled line within it, and the cursor goes
    // after its last character.
    chat->text.text_value = text.substr(0, CHAT_FIELD_MAX);
    chat->field.cursor = int(chat->text.text_value.size());
}

// "up" (+1) or "down" (-1): the text shown goes back into its slot and the
// neighbouring slot's text is shown, the cursor at its end.
void browse(ChatLine* chat, int step)
{
    // Clamping holds the ends: "up" in the oldest slot or "down" in slot 0 shows the same text
    // again. With count 1 only slot 0 exists.
    chat->history[chat->index] = chat->text.text_value;
    chat->index = std::clamp(chat->index + step, 0, chat->count - 1);
    set_text(chat, chat->history[chat->index]);
}

// The line submitted becomes the newest in the history (the oldest falls
// out of a full history) and the field starts empty.
void record(ChatLine* chat, const std::string& line)
{
    chat->history[0] = line;
    // For example, count 3 becomes 4 and slots 3, 2 and 1 take the texts of 2, 1 and 0, so the new
    // line sits in slot 1. At 100 the count stays and slot 99's old text is overwritten.
    chat->count = std::min(chat->count + 1, CHAT_HISTORY);
    for (int k = chat->count - 1; k >= 1; k--)
        chat->history[k] = chat->history[k - 1];
    chat->history[0].clear();
    chat->index = 0;
    set_text(chat, "");
}

}  // namespace

// Minus infinity plus CHAT_SPAM_SECONDS stays minus infinity, so the first line always passes the
// spam rule.
ChatLine::ChatLine() : last_chat(-std::numeric_limits<double>::infinity())
{
    text.kind = CONFIG_TEXT;
    text.label = "> ";
    text.max_length = CHAT_FIELD_MAX;
    field.kind = WIDGET_TEXT;
    field.label = "> ";
    field.setting = &text;
    field.insert = true;
}

void chat_open(ChatLine* chat, bool by_key)
{
    chat->drop_next_char = by_key;
    // The text may have changed while the line was closed, so the cursor is pulled back within it.
    chat->field.cursor = std::clamp(chat->field.cursor, 0, int(chat->text.text_value.size()));
}

void chat_input(ChatLine* chat, int code, const MenuKeys& keys, ConsoleTarget* target)
{
    // Whatever code comes first clears the flag. Only a typed character is swallowed; a
    // non-character code that comes first is handled normally, and the flag is gone.
    if (chat->drop_next_char) {
        chat->drop_next_char = false;
        if (is_typed_character(code))
            return;
    }
    if (is_key(code, keys.enter) || is_key(code, keys.keypad_enter))
        chat_submit(chat, target);
    else if (is_key(code, keys.up))
        browse(chat, +1);
    else if (is_key(code, keys.down))
        browse(chat, -1);
    else if (is_key(code, keys.page_up))
        chat->scroll = std::min(chat->scroll + 1, CHAT_SCROLL_MAX);
    else if (is_key(code, keys.page_down))
        chat->scroll = std::max(chat->scroll - 1, 0);
    else
        text_input(chat->field, code, keys);
}

void chat_submit(ChatLine* chat, ConsoleTarget* target)
{
    std::string line = chat->text.text_value;
    // A lone "/" counts as a command; an empty line goes to chat_send.
    bool command = !line.empty() && (line[0] == '/' || line[0] == '\\');
    bool early_end = command ? console_command(target, line.c_str()) == CONSOLE_EARLY_END
                             : !chat_send(chat, target, line);
    if (!early_end)
        record(chat, line);
}

bool chat_send(ChatLine* chat, ConsoleTarget* target, const std::string& text)
{
    double now = target->real_clock;
    // With last_chat at 10.0, a line at 12.0 is refused because the test includes equality, and
    // one at 12.1 passes. A refused line leaves last_chat unchanged.
    if (now <= chat->last_chat + CHAT_SPAM_SECONDS) {
        message_log_add(target->messages, now, "No one likes a spammer");
        return false;
    }
    // The time is stamped before the connection check, so a line sent while unconnected also
    // starts the spam window.
    chat->last_chat = now;
    if (!target->server) {
        message_log_add(target->messages, now, "Not connected to server");
        return true;
    }
    // Longer text is cut to NET_CHAT_MAX bytes. A full queue is reported but still counts as sent,
    // so the line enters the history.
    int n = std::min(int(text.size()), NET_CHAT_MAX);
    if (!reliable_queue_add(target->server, REL_CHAT, reinterpret_cast<const uint8_t*>(text.data()), n))
        message_log_add(target->messages, now, "Too many messages waiting for the server");
    return true;
}

const std::string& chat_text(const ChatLine& chat)
{
    return chat.text.text_value;
}
