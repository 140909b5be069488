/*
 * Each message is formatted into a fixed ring of lines, echoed to the log file with a trailing
 * newline, and counted among the newest visible lines. Adding a line sets a 2 s expiry, and each
 * expiry hides one line and re-arms 5 s later.
 */
#include "core/message_log.h"

#include "platform/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void message_log_clear(MessageLog* log)
{
    std::memset(log, 0, sizeof *log);
}

void message_log_add(MessageLog* log, double real_clock, const char* fmt, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    size_t len = std::strlen(text);
    if (len > 0 && text[len - 1] == '\n')
        log_printf("%s", text);
    else
        log_printf("%s\n", text);
    message_log_show(log, real_clock, text);
}

void message_log_show(MessageLog* log, double real_clock, const char* text)
{
    char* line = log->lines[log->next];
    std::snprintf(line, MESSAGE_LOG_LINE_CHARS + 1, "%s", text);
    // The ring keeps the text without its newline; the HUD draws one line each.
    size_t l = std::strlen(line);
    if (l > 0 && line[l - 1] == '\n')
        line[l - 1] = 0;
    log->next = (log->next + 1) % MESSAGE_LOG_LINES;
    if (log->visible < MESSAGE_LOG_VISIBLE)
        log->visible++;
    log->expiry = real_clock + 2;
}

void message_log_expire(MessageLog* log, double real_clock)
{
    if (real_clock > log->expiry && log->visible > 0) {
        log->visible--;
        log->expiry = real_clock + 5;
    }
}

const char* message_log_line(const MessageLog* log, int k)
{
    // The double modulo keeps the index in range: with next = 0 and k = 0, -1 % 1000 is -1 in C++,
    // and adding 1000 gives 999, the slot written last.
    int i = ((log->next - 1 - k) % MESSAGE_LOG_LINES + MESSAGE_LOG_LINES) % MESSAGE_LOG_LINES;
    return log->lines[i];
}
