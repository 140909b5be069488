#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>

#include "platform/log.h"
#include "track/terrain.h"

namespace {
// The messages waiting for the game, oldest first: the one global of the
// track messages, shared by every track and height field of the run.
std::deque<std::string> g_waiting_track_messages;
}  // namespace

void track_message(const char* fmt, ...)
{
    char text[1100];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    size_t len = std::strlen(text);
    // Every log line ends its line, whether or not the message carried one.
    log_printf("%s%s", text, len > 0 && text[len - 1] == '\n' ? "" : "\n");
    g_waiting_track_messages.emplace_back(text);
    while (g_waiting_track_messages.size() > size_t(TRACK_MESSAGES_WAITING))
        g_waiting_track_messages.pop_front();
}

void track_messages_take(std::vector<std::string>* out)
{
    for (std::string& m : g_waiting_track_messages)
        out->push_back(std::move(m));
    g_waiting_track_messages.clear();
}
