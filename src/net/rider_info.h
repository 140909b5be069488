// The rider-information text the server and clients exchange:
// "bike|body|bike graphics|wheels|head\nnumber\nname", or the short form
// "bike\nnumber\nname" when the full one does not fit.
#pragma once
#include <string>

struct RiderInfo {
    std::string bike;      // bike model name
    std::string body;      // rider body texture ("" the bike's own)
    std::string graphics;  // bike texture
    std::string wheels;    // wheel texture
    std::string head;      // helmet texture
    std::string number;    // at most 3 characters once parsed
    std::string name;      // no newline once parsed
};

// The full form when it fits in `space` bytes, else the short form (itself
// cut to `space`).
std::string rider_info_format(const RiderInfo& info, int space);

// Reads a text of `length` bytes (no terminator needed): the first line
// split at "|" (missing fields stay empty; the fifth ends at any further
// "|"), the first 3 characters of the number, the name up to the next
// newline. NUL bytes end the text.
RiderInfo rider_info_parse(const char* text, int length);
