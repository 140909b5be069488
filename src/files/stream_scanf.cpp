// scanf over a stream, with up to two characters of push-back.
#include "files/stream_internal.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Takes white space and puts back the first other character, which it also returns; -1 means the
// input ended, and the unget ignores it.
int skip_space(Stream* s)
{
    int c;
    while ((c = stream_getc(s)) >= 0 && std::isspace(c)) {
    }
    stream_unget(s, c);
    return c;
}

// Parses a scan set starting after '['; returns the pointer past ']' (or
// null when the format ends first) and fills the membership table.
const char* parse_scan_set(const char* f, bool set[256])
{
    bool negate = false;
    if (*f == '^') {
        negate = true;
        f++;
    }
    bool in[256] = {};
    // A ']' right after '[' or "[^" is a member, not the end, so "[]a]" holds ']' and 'a'.
    if (*f == ']') {
        in[(unsigned char)']'] = true;
        f++;
    }
    while (*f && *f != ']') {
        unsigned char a = (unsigned char)*f;
        // "a-c" is a range; a '-' first, or just before ']', is a plain member ("[a-]" holds 'a'
        // and '-'). A reversed range such as "c-a" adds nothing, because the loop below never
        // runs.
        if (f[1] == '-' && f[2] && f[2] != ']') {
            unsigned char b = (unsigned char)f[2];
            for (int c = a; c <= b; c++)
                in[c] = true;
            f += 3;
        } else {
            in[a] = true;
            f++;
        }
    }
    // An unterminated set such as "[abc" fails the directive; the caller stops the scan.
    if (*f != ']')
        return nullptr;
    for (int c = 0; c < 256; c++)
        set[c] = negate ? !in[c] : in[c];
    return f + 1;
}

// Any base other than 8 or 16 falls back to decimal digits. A negative c (end of input) is never a
// digit.
bool is_digit_in(int c, int base)
{
    if (c < 0)
        return false;
    if (base == 8)
        return c >= '0' && c <= '7';
    if (base == 16)
        return std::isxdigit(c) != 0;
    return c >= '0' && c <= '9';
}

// Collects the characters of an integer in the given base (0 = from its
// prefix) up to width. False when no digit was read. "0x" without a hex
// digit after it reads as the number 0 and leaves the "x" unread.
bool read_integer(Stream* s, int width, int base, std::string* text, int* used_base)
{
    int n = 0;
    int c = stream_getc(s);
    bool digits = false;
    auto take = [&]() { text->push_back(char(c)); n++; c = stream_getc(s); };
    // A sign counts toward the width, so "%2d" on "-12" reads only "-1".
    if (n < width && (c == '+' || c == '-'))
        take();
    // A leading '0' counts as a digit, so "0" alone is a valid number. Under base 0, a '0' without
    // "x" after it selects octal: "017" becomes 15.
    if ((base == 0 || base == 16) && n < width && c == '0') {
        take();
        digits = true;
        if (n < width && (c == 'x' || c == 'X')) {
            int next = stream_getc(s);
            // The 'x' is taken only when a hex digit follows it and both fit in the width. At end
            // of input, 'g' stands in for -1 so that isxdigit gets a non-digit.
            if (n + 1 < width && std::isxdigit(next >= 0 ? next : 'g')) {
                text->push_back(char(c));
                n++;
                c = next;
                base = 16;
            } else {
                stream_unget(s, next);  // c, the 'x', goes back after it
                if (base == 0)
                    base = 8;
            }
        } else if (base == 0) {
            base = 8;
        }
    } else if (base == 0) {
        base = 10;
    }
    while (n < width && is_digit_in(c, base)) {
        take();
        digits = true;
    }
    // The first character that is not a digit goes back, so the next directive or literal sees it.
    stream_unget(s, c);
    *used_base = base;
    return digits;
}

// Collects the characters of a decimal floating-point number up to width.
// An "e" not followed by an exponent stays unread.
bool read_float(Stream* s, int width, std::string* text)
{
    int n = 0;
    int c = stream_getc(s);
    bool digits = false;
    auto take = [&]() { text->push_back(char(c)); n++; c = stream_getc(s); };
    if (n < width && (c == '+' || c == '-'))
        take();
    while (n < width && c >= '0' && c <= '9') {
        digits = true;
        take();
    }
    if (n < width && c == '.') {
        take();
        while (n < width && c >= '0' && c <= '9') {
            digits = true;
            take();
        }
    }
    // An exponent is looked at only after at least one mantissa digit; "." or "e5" alone read no
    // number.
    if (digits && n < width && (c == 'e' || c == 'E')) {
        int e = c;
        int next = stream_getc(s);
        bool sign = next == '+' || next == '-';
        // "1e5" with room for two more characters keeps the 'e' and the '5'; otherwise the
        // character after the 'e' is put back below and the 'e' follows it as c.
        if (!sign && n + 1 < width && next >= '0' && next <= '9') {
            text->push_back(char(e));
            n++;
            c = next;
        } else if (sign && n + 2 < width) {
            int after = stream_getc(s);
            if (after >= '0' && after <= '9') {
                text->push_back(char(e));
                text->push_back(char(next));
                n += 2;
                c = after;
            } else {
                // Three characters cannot all go back; the "e" is lost.
                stream_unget(s, after);
                c = next;
            }
        } else {
            stream_unget(s, next);
        }
        while (n < width && c >= '0' && c <= '9')
            take();
    }
    stream_unget(s, c);
    return digits;
}

enum class Size { normal, hh, h, l, ll, L };

// One conversion directive: "%*5ld" is suppressed, width 5, size l, 'd'.
struct Directive {
    bool suppress = false;
    int width = 0;  // 0: none given
    Size size = Size::normal;
    char conv = 0;  // 0: the format ended inside the directive
};

// Reads the directive after its '%'; returns the format past it.
const char* parse_directive(const char* f, Directive* d)
{
    if (*f == '*') {
        d->suppress = true;
        f++;
    }
    while (std::isdigit((unsigned char)*f)) {
        // Digits beyond the cap are still consumed but no longer grow the width, which keeps the
        // product from overflowing int.
        if (d->width < 100000000)
            d->width = d->width * 10 + (*f - '0');
        f++;
    }
    if (f[0] == 'h' && f[1] == 'h') {
        d->size = Size::hh;
        f += 2;
    } else if (f[0] == 'l' && f[1] == 'l') {
        d->size = Size::ll;
        f += 2;
    } else if (*f == 'h' || *f == 'l' || *f == 'L') {
        d->size = *f == 'h' ? Size::h : *f == 'l' ? Size::l : Size::L;
        f++;
    }
    // A format that ends right after '%', a width or a size leaves conv 0, which ends the scan.
    d->conv = *f ? *f++ : 0;
    return f;
}

// What one conversion did: matched (false stops the scan), and whether
// the input had ended before anything could be read.
struct Scanned {
    bool ok = true;
    bool input_ended = false;
};

bool scan_integer(Stream* s, const Directive& d, va_list& ap, int* stored)
{
    char conv = d.conv;
    // 'x' and 'X' fall through to 16. 'i' passes 0, so read_integer settles the base from the
    // prefix.
    int base = conv == 'd' || conv == 'u' ? 10 : conv == 'o' ? 8 : conv == 'i' ? 0 : 16;
    std::string text;
    int used = base;
    if (!read_integer(s, d.width, base, &text, &used))
        return false;
    if (d.suppress)
        return true;
    if (conv == 'd' || conv == 'i') {
        // strtoll gets the base read_integer settled on, and handles the sign and any "0x". The
        // value is then cut to the size given by the prefix.
        long long v = std::strtoll(text.c_str(), nullptr, used);
        switch (d.size) {
        case Size::hh: *va_arg(ap, signed char*) = (signed char)v; break;
        case Size::h: *va_arg(ap, short*) = short(v); break;
        case Size::l: *va_arg(ap, long*) = long(v); break;
        case Size::ll: *va_arg(ap, long long*) = v; break;
        default: *va_arg(ap, int*) = int(v); break;
        }
    } else {
        // A signed text under %u, %o or %x goes through strtoull, so "-1" under "%u" stores the
        // largest unsigned.
        unsigned long long v = std::strtoull(text.c_str(), nullptr, used);
        switch (d.size) {
        case Size::hh: *va_arg(ap, unsigned char*) = (unsigned char)v; break;
        case Size::h: *va_arg(ap, unsigned short*) = (unsigned short)v; break;
        case Size::l: *va_arg(ap, unsigned long*) = (unsigned long)v; break;
        case Size::ll: *va_arg(ap, unsigned long long*) = v; break;
        default: *va_arg(ap, unsigned*) = unsigned(v); break;
        }
    }
    (*stored)++;
    return true;
}

bool scan_float(Stream* s, const Directive& d, va_list& ap, int* stored)
{
    std::string text;
    if (!read_float(s, d.width, &text))
        return false;
    if (d.suppress)
        return true;
    // With no size prefix the target is a float, as in scanf; "%lf" is needed for a double.
    if (d.size == Size::L)
        *va_arg(ap, long double*) = std::strtold(text.c_str(), nullptr);
    else if (d.size == Size::l)
        *va_arg(ap, double*) = std::strtod(text.c_str(), nullptr);
    else
        *va_arg(ap, float*) = std::strtof(text.c_str(), nullptr);
    (*stored)++;
    return true;
}

// %s: characters up to white space (none read is still a match).
void scan_word(Stream* s, const Directive& d, va_list& ap, int* stored)
{
    // Suppressed directives take no argument from the list, so the arguments stay in line with the
    // stored directives.
    char* out = d.suppress ? nullptr : va_arg(ap, char*);
    int n = 0;
    int c;
    while (n < d.width && (c = stream_getc(s)) >= 0) {
        if (std::isspace(c)) {
            stream_unget(s, c);
            break;
        }
        if (out)
            out[n] = char(c);
        n++;
    }
    if (out) {
        // Gets a terminator even when nothing was read, so the caller's buffer needs room for the
        // characters read plus one.
        out[n] = 0;
        (*stored)++;
    }
}

// %c: exactly width characters, white space included.
Scanned scan_chars(Stream* s, const Directive& d, va_list& ap, int* stored)
{
    Scanned r;
    char* out = d.suppress ? nullptr : va_arg(ap, char*);
    int n = 0;
    int c = 0;
    while (n < d.width && (c = stream_getc(s)) >= 0) {
        if (out)
            out[n] = char(c);
        n++;
    }
    // A short read fails the directive, and no terminator is written. It counts as the input
    // ending only when not one character was read.
    if (n < d.width) {
        r.input_ended = n == 0;
        r.ok = false;
        return r;
    }
    if (out)
        (*stored)++;
    return r;
}

// %[: at least one character of the set; *f is moved past the set.
Scanned scan_set(Stream* s, const Directive& d, const char** f, va_list& ap, int* stored)
{
    Scanned r;
    bool set[256];
    *f = parse_scan_set(*f, set);
    if (!*f) {
        r.ok = false;
        return r;
    }
    char* out = d.suppress ? nullptr : va_arg(ap, char*);
    int n = 0;
    int c = 0;
    while (n < d.width && (c = stream_getc(s)) >= 0) {
        if (!set[c]) {
            stream_unget(s, c);
            break;
        }
        if (out)
            out[n] = char(c);
        n++;
    }
    // An empty match fails. c < 0 tells apart the input ending from a character outside the set.
    if (n == 0) {
        r.input_ended = c < 0;
        r.ok = false;
        return r;
    }
    if (out) {
        out[n] = 0;
        (*stored)++;
    }
    return r;
}

}  // namespace

int stream_scanf(Stream* s, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // The position at entry, for %n.
    const long start = stream_tell(s);
    int stored = 0;
    // Set by suppressed conversions as well, so "%*d" followed by the end of input returns 0, not
    // -1.
    bool converted_any = false;
    bool input_ended = false;
    const char* f = fmt;
    while (*f) {
        unsigned char fc = (unsigned char)*f;
        // One white-space character in the format matches any run of input white space, including
        // none.
        if (std::isspace(fc)) {
            skip_space(s);
            f++;
            continue;
        }
        if (fc != '%' || f[1] == '%') {
            if (fc == '%') {
                skip_space(s);  // like every conversion but c, [ and n
                f++;
            }
            // Other format characters must match the input exactly, with no white space skipped
            // before them.
            int c = stream_getc(s);
            if (c < 0) {
                input_ended = true;
                break;
            }
            // A mismatch puts the character back and ends the scan, keeping the count stored so
            // far.
            if (c != (unsigned char)*f) {
                stream_unget(s, c);
                break;
            }
            f++;
            continue;
        }
        Directive d;
        f = parse_directive(f + 1, &d);
        if (d.conv == 0)
            break;
        if (d.conv == 'n') {
            if (!d.suppress) {
                // Counts bytes between the entry position and now. Both l and ll store a long.
                long used = stream_tell(s) - start;
                if (d.size == Size::l || d.size == Size::ll)
                    *va_arg(ap, long*) = used;
                else
                    *va_arg(ap, int*) = int(used);
            }
            continue;
        }
        // Numbers, %s and the rest skip leading white space first; if the input ends there, the
        // scan ends too.
        if (d.conv != 'c' && d.conv != '[' && skip_space(s) < 0) {
            input_ended = true;
            break;
        }
        if (d.width == 0)
            d.width = (d.conv == 'c') ? 1 : 1 << 30;

        Scanned r;
        switch (d.conv) {
        case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
            r.ok = scan_integer(s, d, ap, &stored);
            break;
        case 'f': case 'e': case 'g': case 'E': case 'G': case 'a': case 'A': case 'F':
            r.ok = scan_float(s, d, ap, &stored);
            break;
        case 's':
            scan_word(s, d, ap, &stored);
            break;
        case 'c':
            r = scan_chars(s, d, ap, &stored);
            break;
        case '[':
            r = scan_set(s, d, &f, ap, &stored);
            break;
        default:
            r.ok = false;
            break;
        }
        input_ended = input_ended || r.input_ended;
        if (!r.ok)
            break;
        converted_any = true;
    }
    va_end(ap);
    // -1 only when the input ended and no conversion had finished; a plain mismatch returns the
    // count stored, 0 included.
    if (!converted_any && input_ended)
        return -1;
    return stored;
}
