/*
 * Formats printf-style text into a std::string: it tries a 256-byte stack buffer first, and
 * formats again into an exact-size string when the text is longer.
 */
#include "core/text_format.h"

#include <cstdarg>
#include <cstdio>

std::string text_printf(const char* fmt, ...)
{
    char small[256];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0)
        return std::string();
    if (size_t(n) < sizeof small)
        return std::string(small, size_t(n));
    // The extra byte holds vsnprintf's terminating null; the resize below trims it.
    std::string text(size_t(n) + 1, '\0');
    va_start(ap, fmt);
    std::vsnprintf(&text[0], text.size(), fmt, ap);
    va_end(ap);
    text.resize(size_t(n));
    return text;
}
