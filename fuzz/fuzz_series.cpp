// ".series" files and their standings: the input is the series text,
// FUZZ_PART_SEPARATOR, then the standings text. A series that reads must
// keep every position and round rank within its riders, give a line-up of
// its own robots and the player, show a table, and save standings that read
// back to the same text.
#include "fuzz_support.h"
#include "files/stream.h"
#include "race/series.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

void check(const Series& s)
{
    if (s.robot_count < 0 || s.robot_count > SERIES_MAX_ROBOTS || s.completed < 0 ||
        s.completed > int(s.events.size()))
        __builtin_trap();
    for (const SeriesEvent& e : s.events) {
        if (e.minutes < 0 || e.laps < 0)
            __builtin_trap();
        for (int r = 0; r <= s.robot_count; r++)
            if (e.positions[r] < 0 || e.positions[r] > s.robot_count || e.round_ranks[r] < 0 ||
                e.round_ranks[r] > s.robot_count)
                __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<std::string> tracks = {"oakbasin", "ironworks", "saltmarsh"};
    std::vector<FuzzPart> parts = fuzz_split(data, size, 2);
    Series s;
    Stream* in = stream_open_memory(parts[0].data, parts[0].size, false);
    bool read = series_read(in, "fz.series", tracks, 0, &s);
    stream_close(in);
    if (!read)
        return 0;
    series_standings_parse(&s, parts[1].text());
    check(s);
    int lineup[SERIES_MAX_RIDERS];
    if (series_lineup(s, lineup) != (s.completed < int(s.events.size())))
        __builtin_trap();
    SeriesTable table = series_table(s, "999");
    for (const SeriesTableBlock& b : table.blocks)
        for (const SeriesTableRow& row : b.rows)
            if (row.cells.size() != b.headers.size())
                __builtin_trap();

    std::string text = series_standings_text(s);
    Series again = s;
    series_standings_parse(&again, text);
    if (again.completed != s.completed || series_standings_text(again) != text)
        __builtin_trap();
    return 0;
}
