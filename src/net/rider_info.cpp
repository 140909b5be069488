/*
 * Builds and splits the rider-information text. rider_info_format tries the full form within
 * space, then the short one, and rider_info_parse reads either form back into the fields.
 */
#include "net/rider_info.h"

#include <cstring>

std::string rider_info_format(const RiderInfo& info, int space)
{
    std::string full = info.bike + "|" + info.body + "|" + info.graphics + "|" + info.wheels + "|" + info.head + "\n" +
                       info.number + "\n" + info.name;
    if ((int)full.size() <= space)
        return full;
    std::string brief = info.bike + "\n" + info.number + "\n" + info.name;
    // Only the short form is cut. With space 5 and bike "Trial" it becomes "Trial", and a space of
    // zero or less gives an empty text.
    if ((int)brief.size() > space)
        brief.resize(space > 0 ? (size_t)space : 0);
    return brief;
}

RiderInfo rider_info_parse(const char* text, int length)
{
    RiderInfo info;
    if (!text || length <= 0)
        return info;
    // Everything from the first NUL on is ignored.
    const void* nul = memchr(text, 0, (size_t)length);
    if (nul)
        length = (int)((const char*)nul - text);
    std::string s(text, (size_t)length);
    size_t first_end = s.find('\n');
    std::string first = s.substr(0, first_end);
    std::string* fields[5] = {&info.bike, &info.body, &info.graphics, &info.wheels, &info.head};
    size_t at = 0;
    // After a trailing "|", at equals the line's size, so the next field is set to empty and the
    // loop still runs for it.
    for (int f = 0; f < 5 && at <= first.size(); ++f) {
        size_t bar = first.find('|', at);
        *fields[f] = first.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
        if (bar == std::string::npos)
            break;
        at = bar + 1;
    }
    if (first_end == std::string::npos)
        return info;
    size_t number_end = s.find('\n', first_end + 1);
    info.number = s.substr(first_end + 1, number_end == std::string::npos ? std::string::npos : number_end - first_end - 1);
    // Numbers longer than three characters are cut, e.g. "1234" becomes "123".
    if (info.number.size() > 3)
        info.number.resize(3);
    if (number_end == std::string::npos)
        return info;
    size_t name_end = s.find('\n', number_end + 1);
    info.name = s.substr(number_end + 1, name_end == std::string::npos ? std::string::npos : name_end - number_end - 1);
    return info;
}
