// "timing_gates": the course as read must index only gates that exist, and
// the starting places and lap lines it gives must be usable; the editor's
// writer must save it so that it reads back as the same course.
#include "files/stream.h"
#include "fuzz_support.h"
#include "race/timing.h"
#include "robots/lines.h"

#include <cmath>
#include <cstdint>

namespace {

// Traps on any course property that the later queries and the line table rely on; returning
// normally means the course passed.
void check(const GateCourse& c)
{
    // The sequence holds the first-lap entries followed by the normal-lap entries, so its length
    // must equal the two counts added.
    if (c.gates.size() > size_t(MAX_TIMING_GATES) || c.starting.size() > size_t(MAX_STARTING_GATES) ||
        c.sequence.size() != size_t(c.first_count + c.normal_count))
        __builtin_trap();
    for (const StartingGate& g : c.starting)
        if (!(std::fabs(g.angle) <= float(M_PI)))
            __builtin_trap();
    // With no gates there is no valid gate index, so the index checks below are skipped.
    if (c.gates.empty())
        return;
    for (int e : c.sequence)
        if (e < 0 || e % TIMING_ONLY >= int(c.gates.size()))
            __builtin_trap();
    // Positions run past the first lap and three normal laps, plus two, so wrapping into later
    // laps is exercised.
    for (int position = 0; position < c.first_count + 3 * c.normal_count + 2; position++) {
        int g = course_gate_at(&c, position);
        if (g < 0 || g >= int(c.gates.size()))
            __builtin_trap();
    }
    for (int gates = 0; gates < c.first_count + 3 * c.normal_count; gates++)
        if (course_laps_for(&c, gates) < 0)
            __builtin_trap();
    LineTable t;
    lines_table_init(&t, &c);
    // The line table must have one row per real gate of both laps.
    if (lines_row_count(&t) != c.first_real + c.normal_real)
        __builtin_trap();
    for (int gates = 0; gates < c.first_count + 3 * c.normal_count; gates++) {
        int row = segment_row(&t, segment_of(&c, gates));
        if (row < 0 || row >= lines_row_count(&t))
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Created before timing_gates_save writes the "fz" course into it.
    fuzz_data_folder();
    GateCourse course;
    Stream* s = stream_open_memory(data, size, false);
    timing_gates_read(&course, s);
    stream_close(s);
    check(course);
    for (int i = 0; i < MAX_RACE_SLOTS; i++) {
        Vec3 point;
        double yaw;
        // The results are not checked; only a crash or sanitizer report counts here.
        starting_place(&course, i, 512, &point, &yaw);
    }

    // Any course that was read must save.
    if (!timing_gates_save(&course, "fz"))
        __builtin_trap();
    GateCourse again;
    // The round trip compares counts, the sequence and first_count; gate positions are not
    // compared.
    timing_gates_load(&again, "fz", 0);
    if (again.gates.size() != course.gates.size() || again.starting.size() != course.starting.size() ||
        again.sequence != course.sequence || again.first_count != course.first_count)
        __builtin_trap();
    return 0;
}
