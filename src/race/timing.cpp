/*
 * Loads, saves and applies a course of timing gates: starting gates, checkpoint gates, and
 * first-lap and normal-lap sequences of gate indices. A rider's progress is a list of ticks, one
 * per sequence position crossed, with -1 for a position that was jumped. timing_cross moves a
 * rider to a position, and timing_crossing_done then checks lap lines and re-sorts the standings
 * through the shared TimingView. Once the time limit passes, standings_update settles the lap
 * count, and it builds the final standings, with cut-track penalties, when every counted rider has
 * finished. Starting gates drop just after the start, and riders are placed in rows behind them.
 */
#include "race/timing.h"

#include "files/stream.h"
#include "platform/log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// An angle outside [-PI, PI] is shifted by whole turns into [-PI, PI): 4 gives (v = 1.1366,
// fraction 0.1366) about -2.28, which is 4 - 2*PI.
double wrap_angle(double a)
{
    if (a >= -PI && a <= PI)
        return a;
    double v = (a + PI) / (2 * PI);
    return (v - std::floor(v)) * 2 * PI - PI;
}

// Reads one whitespace-separated word of at most 80 characters, so the caller's buffer needs at
// least 81 bytes.
bool read_token(Stream* s, char* tok)
{
    return stream_scanf(s, "%80s", tok) == 1;
}

// Stops at the first word that doesn't read as an integer, such as the next keyword, or after
// MAX_TIMING_GATES values.
void read_ints(Stream* s, std::vector<int>* out)
{
    int v;
    for (int n = 0; n < MAX_TIMING_GATES && stream_scanf(s, "%d", &v) == 1; n++)
        out->push_back(v);
}

// Usable only with at least one gate and non-empty lap lists; the position lookups below divide by
// normal_count and index gates, so they rely on this check.
bool have_gates(const GateCourse* c)
{
    return c && !c->gates.empty() && c->first_count > 0 && c->normal_count > 0;
}

// True for the last position of each lap. With first_count 5 and normal_count 4, positions 4, 8,
// 12… qualify, the same positions course_lap_line gives for laps 1, 2, 3.
bool is_lap_line(const GateCourse* c, int position)
{
    int k = position + 1 - c->first_count;
    return k >= 0 && k % c->normal_count == 0;
}

// More positions passed ranks first, then the earlier tick at the last one, then the lower slot,
// so every pair of riders has a fixed order.
bool standing_before(const Standing& a, const Standing& b)
{
    if (a.gates_passed != b.gates_passed)
        return a.gates_passed > b.gates_passed;
    if (a.last_tick != b.last_tick)
        return a.last_tick < b.last_tick;
    return a.slot < b.slot;
}

// last_tick is 0 for a rider who has passed nothing, and -1 when the latest passed position was
// jumped.
Standing standing_of(int slot, const RaceProgress* r)
{
    Standing st{};
    st.slot = slot;
    st.gates_passed = r->gates_passed;
    st.last_tick = r->gates_passed > 0 ? gate_time(r, r->gates_passed - 1) : 0;
    return st;
}

// The position whose crossing would finish the race for the leader.
int finish_position(const GateCourse* c, const RaceTiming* race)
{
    if (race->total_laps == 0)
        return 0;
    return course_lap_line(c, race->total_laps);
}

// Whether every position strictly between a and b has a time.
bool clean_between(const RaceProgress* r, int a, int b)
{
    for (int p = a + 1; p < b; p++)
        if (gate_time(r, p) < 0)
            return false;
    return true;
}

// Duration of a clean pass from position a to b, or -1.
int clean_pass(const RaceTiming* race, const RaceProgress* r, int a, int b)
{
    // A start below 0 measures from tick 0. Both ends and every position between them must have a
    // time, and a negative duration also gives -1.
    int start = a < 0 ? 0 : gate_time(r, a);
    int end = gate_time(r, b);
    (void)race;
    if (start < 0 || end < 0 || !clean_between(r, a < 0 ? -1 : a, b))
        return -1;
    return end - start >= 0 ? end - start : -1;
}

}  // namespace

// Each run of jumped positions is compared with the field: the stretch from the last timed
// position before the run to the next timed one may take the reference time plus 128 ticks, and
// any shortfall is added. Example: 3 and 4 jumped, reference_stretch_time(v, 2, 5) of 600 allows
// 728; a rider taking 500 ticks gains 228.
int cut_track_penalty(const TimingView* v, int slot)
{
    const RaceProgress* r = slot >= 0 && slot < MAX_RACE_SLOTS ? v->riders[slot] : nullptr;
    if (!r)
        return 0;
    // prev starts at 0, so a run starting at position 0 is measured from tick 0, with from = -1.
    int prev = 0, missed = 0, penalty = 0;
    for (int pos = 0; pos < r->gates_passed; pos++) {
        int t = gate_time(r, pos);
        if (t == -1) {
            missed++;
            continue;
        }
        if (missed > 0) {
            int allowed = reference_stretch_time(v, pos - missed - 1, pos) + 128;
            int actual = t - prev;
            if (allowed > actual)
                penalty += allowed - actual;
            missed = 0;
        }
        prev = t;
    }
    return penalty;
}

namespace {

// A penalty longer than the rider's best lap costs whole laps. Each time it exceeds that lap's
// duration, normal_count positions are removed (never going below first_count) and the duration is
// subtracted; what remains is added to last_tick. Example: 2500 with a 1000-tick best lap loses 2
// laps and adds 500.
void build_final_standings(TimingView* v)
{
    const GateCourse* c = v->course;
    RaceTiming* race = v->race;
    race->final_count = 0;
    for (int slot = 0; slot < MAX_RACE_SLOTS; slot++) {
        const RaceProgress* r = v->riders[slot];
        if (!r)
            continue;
        Standing st = standing_of(slot, r);
        int penalty = cut_track_penalty(v, slot);
        int laps = laps_completed(c, r);
        // Only riders past lap 1 can lose laps, since best_lap never considers lap 1.
        if (laps > 1 && penalty > 0) {
            float best_time;
            int best = best_lap(c, race, r, &best_time);
            if (best > 0) {
                int duration = gate_time(r, course_lap_line(c, best)) - gate_time(r, course_lap_line(c, best - 1));
                while (penalty > duration && st.gates_passed > c->first_count) {
                    penalty -= duration;
                    st.gates_passed -= c->normal_count;
                    st.laps_lost++;
                }
            }
        }
        st.penalty_ticks = penalty;
        st.last_tick += penalty;
        race->final_standings[race->final_count++] = st;
    }
    // Sorted on the reduced position counts and penalised ticks.
    std::sort(race->final_standings, race->final_standings + race->final_count, standing_before);
}

// A course whose gates or lap lists can't be used: no gates at all, but
// the starting gates still stand.
void drop_gates(GateCourse* c)
{
    // The starting gates are copied out first because resetting the course clears them.
    std::vector<StartingGate> keep = c->starting;
    *c = GateCourse();
    c->starting = keep;
}

}  // namespace

void timing_gates_read(GateCourse* c, Stream* s)
{
    *c = GateCourse();
    // Layout: an optional "startinggate:" list of "[x y z] angle", then "checkpoints:" with
    // "radius [centre] [direction]" per gate, then "firstlap:" and "normallap:" integer lists. A
    // missing keyword ends reading with what has been read so far.
    char tok[96];
    if (!read_token(s, tok))
        return;
    if (std::strcmp(tok, "startinggate:") == 0) {
        // n counts every entry read, including those left out, so the log message can number them.
        float x, y, z, a;
        for (int n = 1; c->starting.size() < size_t(MAX_STARTING_GATES) &&
                        stream_scanf(s, " [ %f %f %f ] %f ", &x, &y, &z, &a) == 4;
             n++) {
            // A number too large for a float reads as infinite: no place
            // to stand a rider.
            if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(a)) {
                log_printf("timing_gates: starting gate %d at [%g %g %g] %g left out\n", n, x, y, z, a);
                continue;
            }
            StartingGate g{};
            g.position[0] = x;
            g.position[1] = y;
            g.position[2] = z;
            // The angle is wrapped into [-PI, PI]. With object -1, starting_gates_update and
            // starting_gates_at_clock leave the gate alone until object is set.
            g.angle = float(wrap_angle(a));
            g.object = -1;
            g.raise = 1;
            c->starting.push_back(g);
        }
        if (!read_token(s, tok))
            return;
    }
    if (std::strcmp(tok, "checkpoints:") != 0)
        return;
    float r, cx, cy, cz, dx, dy, dz;
    while (c->gates.size() < size_t(MAX_TIMING_GATES) &&
           stream_scanf(s, "%f [ %f %f %f ] [ %f %f %f ] ", &r, &cx, &cy, &cz, &dx, &dy, &dz) == 7) {
        // A number too large for a float reads as infinite: nobody could
        // cross such a gate, and it would be saved as a word no reader
        // takes. The course is refused, as one whose lists don't read.
        if (!std::isfinite(r) || !std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(cz) ||
            !std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dz)) {
            log_printf("timing_gates: checkpoint %d has a number beyond range; the track has no timing gates\n",
                       int(c->gates.size()) + 1);
            drop_gates(c);
            return;
        }
        TimingGate g{};
        g.radius = r;
        g.centre[0] = cx;
        g.centre[1] = cy;
        g.centre[2] = cz;
        g.direction[0] = dx;
        g.direction[1] = dy;
        g.direction[2] = dz;
        c->gates.push_back(g);
    }
    // The normallap list is looked for only after a firstlap list.
    std::vector<int> first, normal;
    if (read_token(s, tok) && std::strcmp(tok, "firstlap:") == 0) {
        read_ints(s, &first);
        if (read_token(s, tok) && std::strcmp(tok, "normallap:") == 0)
            read_ints(s, &normal);
    }
    int gate_count = int(c->gates.size());
    // Negative entries become 0. An entry at or above TIMING_ONLY keeps one TIMING_ONLY mark, and
    // its index is the remainder, clamped to the last gate. With 2 gates, TIMING_ONLY + 3 becomes
    // TIMING_ONLY + 1, and 7 becomes 1.
    auto normalise = [gate_count](int e) {
        if (e < 0)
            e = 0;
        int mark = e >= TIMING_ONLY ? TIMING_ONLY : 0;
        int index = std::min(e % TIMING_ONLY, gate_count - 1);
        return mark + std::max(index, 0);
    };
    // Real-entry counts come from the raw values, so negative entries count as real.
    for (int e : first)
        if (e < TIMING_ONLY)
            c->first_real++;
    for (int e : normal)
        if (e < TIMING_ONLY)
            c->normal_real++;
    c->first_count = int(first.size());
    c->normal_count = int(normal.size());
    for (int e : first)
        c->sequence.push_back(normalise(e));
    for (int e : normal)
        c->sequence.push_back(normalise(e));
    // Without gates, both lists and at least one real entry in each list, only the starting gates
    // remain.
    if (gate_count == 0 || c->first_count == 0 || c->normal_count == 0 || c->first_real == 0 ||
        c->normal_real == 0)
        drop_gates(c);
}

void timing_gates_load(GateCourse* c, const char* track, int debug_level)
{
    std::string name = std::string("@") + track + "/timing_gates";
    Stream* s = stream_open(name.c_str(), "rb");
    // A missing file empties the course completely, starting gates included, unlike a file whose
    // gates are refused.
    if (!s) {
        *c = GateCourse();
        return;
    }
    timing_gates_read(c, s);
    stream_close(s);
    if (debug_level >= 1 && have_gates(c))
        log_printf("Found %d timing gates, first lap has %d gates, normal lap has %d\n", int(c->gates.size()),
                   c->first_count, c->normal_count);
}

// Writes the layout timing_gates_read takes. Lap entries are written as normalised when read, so
// the saved file can differ from the one loaded.
bool timing_gates_save(const GateCourse* c, const char* track)
{
    std::string name = std::string("@") + track + "/timing_gates";
    std::string error;
    Stream* s = stream_open_replacing(name.c_str(), &error);
    if (!s) {
        log_printf("Can't open 'timing_gates': %s\n", error.c_str());
        return false;
    }
    if (!c->starting.empty()) {
        stream_puts(s, "startinggate:\n");
        for (const StartingGate& g : c->starting) {
            stream_printf(s, "[%f %f %f]", g.position[0], g.position[1], g.position[2]);
            stream_printf(s, " %f\n", g.angle);
        }
    }
    if (!c->gates.empty()) {
        stream_puts(s, "checkpoints:\n");
        for (const TimingGate& g : c->gates) {
            stream_printf(s, "%f ", g.radius);
            stream_printf(s, "[%f %f %f]", g.centre[0], g.centre[1], g.centre[2]);
            stream_puts(s, " ");
            stream_printf(s, "[%f %f %f]", g.direction[0], g.direction[1], g.direction[2]);
            stream_puts(s, "\n");
        }
    }
    if (c->first_count > 0) {
        stream_puts(s, "firstlap:\n");
        for (int i = 0; i < c->first_count; i++)
            stream_printf(s, "%d ", c->sequence[size_t(i)]);
        stream_puts(s, "\n");
    }
    if (c->normal_count > 0) {
        stream_puts(s, "normallap:\n");
        for (int i = 0; i < c->normal_count; i++)
            stream_printf(s, "%d ", c->sequence[size_t(c->first_count + i)]);
        stream_puts(s, "\n");
    }
    // Success is reported only when stream_commit succeeds; otherwise its error text is logged.
    if (stream_commit(s, &error))
        return true;
    log_printf("Can't save 'timing_gates': %s\n", error.c_str());
    return false;
}

// First-lap positions index the first list directly; later positions cycle through the normal
// list. With first_count 3 and normal_count 4, position 9 gives 3 + (6 % 4), entry 5. The
// TIMING_ONLY mark is stripped, leaving a gate index.
int course_gate_at(const GateCourse* c, int position)
{
    if (!have_gates(c) || position < 0)
        return -1;
    int entry;
    if (position < c->first_count)
        entry = c->sequence[size_t(position)];
    else
        entry = c->sequence[size_t(c->first_count + (position - c->first_count) % c->normal_count)];
    return entry % TIMING_ONLY;
}

// Same position-to-entry mapping; true when the entry has no TIMING_ONLY mark.
bool course_position_is_segment(const GateCourse* c, int position)
{
    if (!have_gates(c) || position < 0)
        return false;
    int entry;
    if (position < c->first_count)
        entry = c->sequence[size_t(position)];
    else
        entry = c->sequence[size_t(c->first_count + (position - c->first_count) % c->normal_count)];
    return entry < TIMING_ONLY;
}

// g is a count of passed positions, and crossing the first lap line makes it first_count. With
// first 3 and normal 4, g from 3 to 6 gives 1 lap and 7 gives 2.
int course_laps_for(const GateCourse* c, int g)
{
    if (!have_gates(c) || g < c->first_count)
        return 0;
    return (g - c->first_count) / c->normal_count + 1;
}

// No checks: lap 0 gives a position before the course, so the callers here handle lap 0 on their
// own.
int course_lap_line(const GateCourse* c, int lap)
{
    return c->first_count - 1 + (lap - 1) * c->normal_count;
}

// Lowering the count clears finished and drops later times. Raising it only moves the count, so
// positions past the list still read -1.
void set_gates_passed(RaceProgress* r, int n)
{
    if (n < r->gates_passed)
        r->finished = false;
    if (int(r->gate_times.size()) > n)
        r->gate_times.resize(size_t(std::max(n, 0)));
    r->gates_passed = n;
    r->slowed = 0;
}

int gate_time(const RaceProgress* r, int position)
{
    if (position < 0 || position >= int(r->gate_times.size()))
        return -1;
    return r->gate_times[size_t(position)];
}

int laps_completed(const GateCourse* c, const RaceProgress* r)
{
    return course_laps_for(c, r->gates_passed);
}

// A negative lap means the latest completed one. Lap 1 runs from start_tick, later laps from the
// previous lap line. The result is in seconds, 0 when the lap is out of range or a line time is
// missing.
float lap_time(const GateCourse* c, const RaceTiming* race, const RaceProgress* r, int lap)
{
    int laps = laps_completed(c, r);
    if (lap < 0)
        lap = laps;
    if (lap <= 0 || lap > laps)
        return 0;
    int start = lap == 1 ? race->start_tick : gate_time(r, course_lap_line(c, lap - 1));
    int end = gate_time(r, course_lap_line(c, lap));
    if (start < 0 || end < 0)
        return 0;
    return float(end - start) / float(TICKS_PER_SECOND);
}

// Lap 1 is never a candidate. The result is 0, with seconds 0, when no later lap has a time.
int best_lap(const GateCourse* c, const RaceTiming* race, const RaceProgress* r, float* seconds)
{
    int best = 0;
    float best_time = 0;
    int laps = laps_completed(c, r);
    for (int lap = 2; lap <= laps; lap++) {
        float t = lap_time(c, race, r, lap);
        if (t > 0 && (best == 0 || t < best_time)) {
            best = lap;
            best_time = t;
        }
    }
    *seconds = best_time;
    return best;
}

bool rider_finished(const TimingView* v, int slot)
{
    RaceProgress* r = v->riders[slot];
    if (!r)
        return false;
    if (r->finished)
        return true;
    const GateCourse* c = v->course;
    const RaceTiming* race = v->race;
    if (!have_gates(c) || race->standings_count == 0)
        return false;
    // A rider not yet flagged counts as finished once the leader is past the finish position and
    // the rider's latest lap line was crossed at or after the leader's finish tick. The flag is
    // then set so the result sticks.
    int last = finish_position(c, race);
    const Standing& lead = race->standings[0];
    const RaceProgress* leader = v->riders[lead.slot];
    if (!leader || lead.gates_passed <= last)
        return false;
    int leader_time = gate_time(leader, last);
    if (leader_time < 0)
        return false;
    int laps = laps_completed(c, r);
    // With no lap completed, position 0 is used; a missing time (-1) is below any leader tick, so
    // the rider has not finished.
    int position = laps > 0 ? course_lap_line(c, laps) : 0;
    int mine = gate_time(r, position);
    if (mine < leader_time)
        return false;
    r->finished = true;
    return true;
}

bool timing_cross(TimingView* v, int slot, Vec3 w, TimingCrossing* crossing)
{
    const GateCourse* c = v->course;
    RaceProgress* r = v->riders[slot];
    if (!r || !have_gates(c) || r->finished)
        return false;
    const int p = r->gates_passed;
    bool missing = false;
    int accepted = 0;
    bool found = false;
    // Candidates in order are p-3, p-2, p, p+1 and p+2. An earlier one is accepted only after some
    // candidate checked so far lacks a time, letting a rider return for a jumped gate. A forward
    // one is accepted at once, and skipped records its offset.
    for (int i : {-3, -2, 0, 1, 2}) {
        int o = p + i;
        if (o < 0)
            continue;
        if (gate_time(r, o) == -1)
            missing = true;
        const TimingGate& g = c->gates[size_t(course_gate_at(c, o))];
        // The zone is flat: within radius of the centre in x and z, and on the side the direction
        // points to (dot product at least 0). Height is ignored.
        double dx = w.x - g.centre[0], dz = w.z - g.centre[2];
        bool in_zone = dx * dx + dz * dz <= double(g.radius) * g.radius &&
                       dx * g.direction[0] + dz * g.direction[2] >= 0;
        if (in_zone) {
            if (missing || i >= 0) {
                accepted = i;
                found = true;
                break;
            }
            continue;
        }
        if (is_lap_line(c, o) && gate_time(r, o) == -1)
            return false;  // nothing beyond an unpassed lap line counts
    }
    if (!found)
        return false;
    int position = p + accepted;
    timing_set_gate_time(r, position, v->race->clock);
    crossing->slot = slot;
    crossing->position = position;
    crossing->skipped = accepted;
    return true;
}

TimingResult timing_crossing_done(TimingView* v, int slot)
{
    // The lap-line check runs before the re-sort, so it judges the leader from the standings as
    // they were before this crossing.
    TimingResult result = timing_lap_line_check(v, slot);
    standings_update(v);
    v->riders[slot]->slowed = 0;
    return result;
}

TimingResult timing_update(TimingView* v, int slot, Vec3 w)
{
    TimingCrossing crossing;
    return timing_cross(v, slot, w, &crossing) ? timing_crossing_done(v, slot) : TIMING_NOTHING;
}

void timing_set_gate_time(RaceProgress* r, int position, int tick)
{
    // Growing the list with -1 marks every jumped position as missed, and gates_passed follows the
    // position written.
    if (position < 0)
        return;
    if (int(r->gate_times.size()) <= position)
        r->gate_times.resize(size_t(position + 1), -1);
    r->gate_times[size_t(position)] = tick;
    r->gates_passed = position + 1;
}

TimingResult timing_lap_line_check(TimingView* v, int slot)
{
    const GateCourse* c = v->course;
    RaceProgress* r = v->riders[slot];
    if (!r || !have_gates(c))
        return TIMING_NOTHING;
    int g = r->gates_passed;
    // Reached only when gates_passed has just hit a lap line. The rider finishes if the leader is
    // already past the finish position or the rider has completed total_laps. Otherwise the result
    // is TIMING_CROSSED, which is also returned away from lap lines.
    if (g - c->first_count >= 0 && (g - c->first_count) % c->normal_count == 0 && !r->finished) {
        const RaceTiming* race = v->race;
        int last = finish_position(c, race);
        bool leader_done = race->standings_count > 0 && race->standings[0].gates_passed > last;
        if (leader_done || laps_completed(c, r) >= race->total_laps) {
            r->finished = true;
            return TIMING_FINISHED;
        }
    }
    return TIMING_CROSSED;
}

bool standings_update(TimingView* v)
{
    RaceTiming* race = v->race;
    // Returns true only on the call that makes the results final; after that the standings stay
    // frozen.
    if (race->results_final)
        return false;
    const GateCourse* c = v->course;
    race->standings_count = 0;
    for (int slot = 0; slot < MAX_RACE_SLOTS; slot++)
        if (v->riders[slot])
            race->standings[race->standings_count++] = standing_of(slot, v->riders[slot]);
    std::sort(race->standings, race->standings + race->standings_count, standing_before);
    if (!have_gates(c) || race->standings_count == 0)
        return false;
    const RaceProgress* leader = v->riders[race->standings[0].slot];
    // The halfway lap is set only once, the first time the clock reaches half the limit.
    if (race->halfway_lap == LAPS_UNKNOWN && race->clock >= race->time_limit / 2)
        race->halfway_lap = laps_completed(c, leader) + 1;
    // At the time limit, an unknown lap count becomes the leader's laps + extra_laps + 1.
    // Otherwise one lap is added whenever some rider crossed the line of lap total_laps -
    // extra_laps before the limit. Later calls keep adding laps while the next line was also
    // reached in time.
    if (race->time_limit > 0 && race->clock >= race->time_limit) {
        if (race->total_laps == LAPS_UNKNOWN) {
            race->total_laps = laps_completed(c, leader) + race->extra_laps + 1;
        } else {
            int k = race->total_laps - race->extra_laps;
            int q = k == 0 ? 0 : course_lap_line(c, k);
            for (int i = 0; i < race->standings_count; i++) {
                int t = gate_time(v->riders[race->standings[i].slot], q);
                if (t > 0 && t < race->time_limit) {
                    race->total_laps++;
                    break;
                }
            }
        }
    }
    if (v->results_elsewhere)
        return false;
    // Final results wait for every rider whose counts_for_finish is set.
    for (int i = 0; i < race->standings_count; i++) {
        int slot = race->standings[i].slot;
        if (!rider_finished(v, slot) && v->counts_for_finish[slot])
            return false;
    }
    build_final_standings(v);
    race->results_final = true;
    return true;
}

// Puts the listed slots first, in list order. Slots listed twice or not present are ignored, and
// the unlisted standings follow in their previous order.
void standings_impose_order(RaceTiming* race, const int* slots, int count)
{
    Standing ordered[MAX_RACE_SLOTS];
    bool taken[MAX_RACE_SLOTS] = {};
    int n = 0;
    for (int k = 0; k < count; k++)
        for (int i = 0; i < race->final_count; i++)
            if (!taken[i] && race->final_standings[i].slot == slots[k]) {
                ordered[n++] = race->final_standings[i];
                taken[i] = true;
                break;
            }
    for (int i = 0; i < race->final_count; i++)
        if (!taken[i])
            ordered[n++] = race->final_standings[i];
    std::copy(ordered, ordered + n, race->final_standings);
}

// Average duration of a stretch over the riders in the standings. In the first lap, each rider
// gives one clean pass. Later, the stretch is mapped into the first normal lap: with first 3 and
// normal 4, 9→11 becomes 5→7, then 9→11, 13→15… while e < gates_passed. Each rider's passes are
// averaged, then the riders. With no samples the result is 60 seconds' worth of ticks.
int reference_stretch_time(const TimingView* v, int from, int to)
{
    const GateCourse* c = v->course;
    const RaceTiming* race = v->race;
    long long sum = 0;
    int samples = 0;
    for (int i = 0; i < race->standings_count; i++) {
        const RaceProgress* r = v->riders[race->standings[i].slot];
        if (!r)
            continue;
        if (from < c->first_count) {
            int d = clean_pass(race, r, from, to);
            if (d >= 0) {
                sum += d;
                samples++;
            }
            continue;
        }
        if (c->normal_count <= 0)
            continue;  // no normal lap to measure the stretch on
        long long total = 0;
        int count = 0;
        int b = c->first_count + (from - c->first_count) % c->normal_count;
        int e = to + b - from;
        while (e < r->gates_passed) {
            int d = clean_pass(race, r, b, e);
            if (d >= 0) {
                total += d;
                count++;
            }
            b += c->normal_count;
            e += c->normal_count;
        }
        if (count > 0 && total / count >= 0) {
            sum += total / count;
            samples++;
        }
    }
    return samples > 0 ? int(sum / samples) : 60 * TICKS_PER_SECOND;
}

float starting_gate_tilt(float raise)
{
    // The tilt is proportional to raise and is 0 for a fully lowered gate.
    return raise * 0.5890486225480862f;
}

bool starting_gates_update(GateCourse* c, const RaceTiming* race)
{
    // Works only after start_tick and no more than 10 seconds later. Each gate that has an object,
    // is still raised and wasn't touched this tick drops 8 * TICK_SECONDS, so a full drop takes an
    // eighth of a second.
    if (race->clock * TICK_SECONDS > race->start_tick * TICK_SECONDS + 10)
        return false;
    if (race->clock <= race->start_tick)
        return false;
    bool moved = false;
    for (StartingGate& g : c->starting)
        if (g.raise > 0 && g.object >= 0 && g.touched_tick != race->clock) {
            g.raise = std::max(0.0f, g.raise - float(8 * TICK_SECONDS));
            moved = true;
        }
    return moved;
}

bool starting_gates_at_clock(GateCourse* c, const RaceTiming* race)
{
    // Derives raise from the clock alone: 1 up to the start, then falling to 0 an eighth of a
    // second later, so 1/16 s after the start gives 0.5. Gates are only ever lowered here.
    float fall = float(std::clamp(1 - 8 * TICK_SECONDS * (race->clock - race->start_tick), 0.0, 1.0));
    bool moved = false;
    for (StartingGate& g : c->starting)
        if (g.object >= 0 && g.raise > fall) {
            g.raise = fall;
            moved = true;
        }
    return moved;
}

void starting_place(const GateCourse* c, int i, double extent, Vec3* point, double* yaw)
{
    // With no starting gates, riders stand 5 apart along x from the middle of the extent, at yaw
    // 0. Otherwise rider i uses gate i % count in row i / count, moved k = (row + 0.0625) * 10
    // along (sin a, cos a). Example: with 3 gates, i = 4 gets gate 1, row 1 and k = 10.625.
    int count = int(c->starting.size());
    if (count == 0) {
        *point = vec3(extent / 2 + 5.0 * i, 0, extent / 2);
        *yaw = 0;
        return;
    }
    const StartingGate& g = c->starting[size_t(i % count)];
    int row = i / count;
    double a = g.angle;
    double k = (row + 0.0625) * 10;
    *point = vec3(g.position[0] + k * std::sin(a), g.position[1], g.position[2] + k * std::cos(a));
    *yaw = a;
}

// Meant for one call per tick. A rider at least 3 from the start point (squared distance 9) while
// the clock is at or before start_tick is reported once. The hold then silences further reports
// until 15 seconds after the start; caught 100 ticks early, hold = 100 + 15 * TICKS_PER_SECOND.
bool false_start_step(const RaceTiming* race, int* hold, double distance_sq_from_start)
{
    if (*hold > 0) {
        (*hold)--;
        return false;
    }
    if (race->clock > race->start_tick || distance_sq_from_start < 9)
        return false;
    *hold = (race->start_tick - race->clock) + 15 * TICKS_PER_SECOND;
    return true;
}
