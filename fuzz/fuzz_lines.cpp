// Racing-line files ("ct03") on the course of a "timing_gates" text: the
// input is the gates text, FUZZ_PART_SEPARATOR, then the line file. What
// reads must plan without fault, and save to a file that reads back and
// saves to the very same bytes.
#include "files/stream.h"
#include "fuzz_support.h"
#include "race/timing.h"
#include "robots/lines.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace {

std::string user_file(const char* name)
{
    std::string bytes;
    stream_read_all((std::string("@fz/") + name).c_str(), &bytes);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_data_folder();
    std::vector<FuzzPart> parts = fuzz_split(data, size, 2);
    GateCourse course;
    Stream* s = stream_open_memory(parts[0].data, parts[0].size, false);
    timing_gates_read(&course, s);
    stream_close(s);

    LineTable t;
    lines_table_init(&t, &course);
    s = stream_open_memory(parts[1].data, parts[1].size, false);
    bool read = lines_read(&t, s, 0);
    stream_close(s);
    if (!read || lines_row_count(&t) == 0)
        return 0;
    lines_analyze(&t, 0);
    for (int type = 0; type < LINE_PLAN_TYPES; type++) {
        if (t.plans[type].size() != size_t(lines_row_count(&t)))
            __builtin_trap();
        for (int row = 0; row < lines_row_count(&t); row++) {
            int id = t.plans[type][size_t(row)];
            if (id != 0 && lines_find_id(&t, row, id) < 0)
                __builtin_trap();
            for (int k = 0; k < LINE_SLOTS; k++)
                if (std::isnan(line_cost(lines_slot(&t, row, k), type)))
                    __builtin_trap();
        }
    }

    if (!lines_save(&t, "fz", 0))
        __builtin_trap();
    LineTable again;
    lines_table_init(&again, &course);
    if (!lines_load(&again, "fz", 0, 0) || !lines_save(&again, "fz", 1))
        __builtin_trap();
    if (user_file("lines_novice") != user_file("lines_amateur"))
        __builtin_trap();
    return 0;
}
