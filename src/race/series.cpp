/*
 * Reads points-series files and their standings files, keeps each event's finishing positions and
 * each round's ranks, and derives the next event's line-up and the series screen's table.
 * series_list_load parses each series file and then loads its standings; parsing the standings
 * sets completed and recomputes the round ranks. series_mark_pending notes the event when it
 * starts. series_result_store later fills that event's positions, reranks the rounds and saves the
 * standings. Round ranks depend on completed and on positions, so series_rounds_rank must run
 * after either changes.
 */
#include "race/series.h"

#include "core/roster.h"
#include "core/text_format.h"
#include "files/stream.h"
#include "platform/log.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// The %1023s widths in the scanf formats must match this length.
constexpr int TEXT_MAX = 1023;

// A title, event or track name: a text in double quotes (none inside it),
// or one word when the next character is not a double quote.
bool read_text(Stream* in, std::string* out)
{
    // Skips whitespace first, so the peek sees the first real character.
    stream_scanf(in, " ");
    if (stream_peek(in) != '"') {
        char word[TEXT_MAX + 1];
        if (stream_scanf(in, "%1023s", word) != 1)
            return false;
        *out = word;
        return true;
    }
    stream_getc(in);
    out->clear();
    for (;;) {
        int c = stream_getc(in);
        // The size check runs before the quote test. A quoted text of 1023 characters is accepted,
        // but once 1024 characters have been stored the next read fails even if it is the closing
        // quote.
        if (c < 0 || out->size() > size_t(TEXT_MAX))
            return false;  // no closing quote, or longer than a text may be
        if (c == '"')
            return true;
        out->push_back(char(c));
    }
}

bool read_int(Stream* in, int* v)
{
    return stream_scanf(in, "%d", v) == 1;
}

bool read_event(Stream* in, const std::vector<std::string>& track_names, int debug_level, SeriesEvent* e,
                std::string* why)
{
    if (!read_text(in, &e->name) || !read_text(in, &e->track_name))
        return false;
    // The event's track is the index of the first catalogue entry with exactly this name.
    auto t = std::find(track_names.begin(), track_names.end(), e->track_name);
    // The name in the message is cut to 200 characters so it stays bounded.
    if (t == track_names.end()) {
        *why = "no track named '" + e->track_name.substr(0, 200) + "'";
        return false;
    }
    e->track = int(t - track_names.begin());
    if (debug_level >= 1)
        log_printf("  event %s (%s)\n", e->track_name.c_str(), e->name.c_str());
    if (!read_int(in, &e->minutes) || !read_int(in, &e->laps))
        return false;
    // A negative length would make a negative time limit or lap count.
    e->minutes = std::max(e->minutes, 0);
    e->laps = std::max(e->laps, 0);
    // Exactly SERIES_POINTS finishing-points values follow, then SERIES_POINTS round-points
    // values; any missing value drops the series.
    for (int& p : e->finish_points)
        if (!read_int(in, &p))
            return false;
    for (int& p : e->round_points)
        if (!read_int(in, &p))
            return false;
    return true;
}

// The rounds: each the run of events up to and including a round-closing
// event. Events after the last closing event belong to none.
struct Round {
    int first, last;  // event indices; last closes the round
};

// Example: six events whose round_points[0] is non-zero only at events 1 and 4 give rounds {0,1}
// and {2,4}; event 5 belongs to no round.
std::vector<Round> rounds_of(const Series& s)
{
    std::vector<Round> rounds;
    int first = 0;
    for (int e = 0; e < int(s.events.size()); e++)
        if (s.events[size_t(e)].round_points[0] != 0) {
            rounds.push_back({first, e});
            first = e + 1;
        }
    return rounds;
}

// The folders of a standings name below the user folder ("@a/b_standings"
// needs "a/"), so a series kept in a data sub-folder can save too.
void make_user_subfolders(const std::string& name)
{
    std::string path = user_folder();
    // Drops the leading '@' and creates each prefix that ends at a slash, e.g. "@a/b/c_standings"
    // makes "a" then "a/b" under the user folder. mkdir results are not checked, so existing
    // folders do not stop the loop.
    std::string rest = name.substr(1);
    for (size_t slash = rest.find('/'); slash != std::string::npos; slash = rest.find('/', slash + 1))
        mkdir((path + rest.substr(0, slash)).c_str(), 0755);
}

// The cell of one round for one rider.
std::string round_cell(const Series& s, const Round& r, int rider)
{
    int count = r.last - r.first + 1;
    const SeriesEvent& closing = s.events[size_t(r.last)];
    // A round counts as complete only when its closing event is completed; the points are those
    // for the rider's round rank in that closing event.
    if (r.last < s.completed) {
        int points = closing.round_points[closing.round_ranks[rider]];
        auto pos = [&](int k) { return s.events[size_t(r.first + k)].positions[rider] + 1; };
        // Two- and three-event rounds list each event's 1-based position. Other rounds show the
        // round rank instead, e.g. points 20 at rank 0 give "20 (1)".
        if (count == 2)
            return text_printf("%d (%d-%d)", points, pos(0), pos(1));
        if (count == 3)
            return text_printf("%d (%d-%d-%d)", points, pos(0), pos(1), pos(2));
        return text_printf("%d (%d)", points, closing.round_ranks[rider] + 1);
    }
    // An incomplete two-event round whose first event is done shows that position followed by a
    // dash, e.g. "- (3-)".
    if (count == 2 && r.first < s.completed)
        return text_printf("- (%d-)", s.events[size_t(r.first)].positions[rider] + 1);
    return "-";
}

SeriesTableBlock table_block(const Series& s, const std::vector<Round>& rounds, int b, const std::string& player_number)
{
    SeriesTableBlock block;
    // The player is the extra rider index robot_count.
    int riders = s.robot_count + 1;
    // Block b shows rounds 8b .. 8b+7, but totals sum every complete round from round 0 to the
    // block's last. For example, with 11 rounds, block 1 has headers "Rd 9" to "Rd 11" and totals
    // over rounds 1 to 11.
    int end = std::min(int(rounds.size()), 8 * b + 8);
    // Totals over the complete rounds up to the block's last, and the
    // latest complete round counted for the tie rule.
    std::vector<int> total(size_t(riders), 0);
    int latest = -1;
    for (int n = 0; n < end; n++) {
        const SeriesEvent& closing = s.events[size_t(rounds[size_t(n)].last)];
        if (rounds[size_t(n)].last >= s.completed)
            continue;
        latest = rounds[size_t(n)].last;
        for (int m = 0; m < riders; m++)
            total[size_t(m)] += closing.round_points[closing.round_ranks[m]];
    }
    std::vector<int> order(static_cast<size_t>(riders), 0);
    for (int m = 0; m < riders; m++)
        order[size_t(m)] = m;
    // Larger totals come first. Equal totals are ordered by the rank in the latest complete round.
    // With no complete round, stable_sort keeps the robots in file order with the player last.
    std::stable_sort(order.begin(), order.end(), [&](int a, int c) {
        if (total[size_t(a)] != total[size_t(c)])
            return total[size_t(a)] > total[size_t(c)];
        if (latest < 0)
            return false;
        const SeriesEvent& e = s.events[size_t(latest)];
        return e.round_ranks[a] < e.round_ranks[c];
    });
    for (int n = 8 * b; n < end; n++)
        block.headers.push_back(text_printf("Rd %d", n + 1));
    for (int m : order) {
        SeriesTableRow row;
        // Robot numbers are printed from the roster numbers; the player's row uses the given text.
        row.player = m == s.robot_count;
        row.number = row.player ? player_number : text_printf("%d", s.robot_numbers[m]);
        for (int n = 8 * b; n < end; n++)
            row.cells.push_back(round_cell(s, rounds[size_t(n)], m));
        row.total = text_printf("%d", total[size_t(m)]);
        block.rows.push_back(row);
    }
    return block;
}

}  // namespace

namespace {

bool parse_series(Stream* in, const std::string& file_name, const std::vector<std::string>& track_names,
                  int debug_level, Series* out, std::string* why)
{
    // Built in a local Series and moved into *out only after every item has been read, so a failed
    // parse leaves *out as it was.
    Series s;
    s.file_name = file_name;
    // The "@" prefix places the standings file in the user folder, beside the series' own name.
    s.standings_name = "@" + file_name + "_standings";
    if (!read_text(in, &s.title))
        return false;
    if (debug_level >= 1)
        log_printf("series %s (%s)\n", file_name.c_str(), s.title.c_str());
    char skill[TEXT_MAX + 1];
    if (stream_scanf(in, "%d %1023s", &s.robot_count, skill) != 2)
        return false;
    // This allows 0 .. 39 robots, so the robot numbers and the rider-indexed arrays (robots plus
    // the player) always fit.
    if (s.robot_count < 0 || s.robot_count + 1 > SERIES_MAX_RIDERS)
        return false;
    // Any skill word other than "Novice" or "Amateur" gives 2.
    s.skill = !std::strcmp(skill, "Novice") ? 0 : !std::strcmp(skill, "Amateur") ? 1 : 2;
    for (int i = 0; i < s.robot_count; i++)
        if (!read_int(in, &s.robot_numbers[i]))
            return false;
    int count = 0;
    // A negative event count drops the series; a count of zero is accepted and gives a series with
    // no events.
    if (!read_int(in, &count) || count < 0)
        return false;
    for (int k = 0; k < count; k++) {
        SeriesEvent e;
        if (!read_event(in, track_names, debug_level, &e, why))
            return false;
        s.events.push_back(e);
    }
    *out = std::move(s);
    return true;
}

}  // namespace

bool series_read(Stream* in, const std::string& file_name, const std::vector<std::string>& track_names,
                 int debug_level, Series* out, std::string* why)
{
    // Used when parsing fails without a specific reason; read_event sets one only for an unknown
    // track.
    std::string reason = "not a series this game can read";
    bool ok = parse_series(in, file_name, track_names, debug_level, out, &reason);
    if (!ok && why)
        *why = reason;
    return ok;
}

std::string series_standings_text(const Series& s)
{
    std::string text;
    // One line per completed event with 1-based positions, e.g. "3 1 2 \n" for two robots and the
    // player.
    for (int k = 0; k < s.completed; k++) {
        for (int m = 0; m <= s.robot_count; m++)
            text += text_printf("%d ", s.events[size_t(k)].positions[m] + 1);
        text += "\n";
    }
    return text;
}

void series_standings_parse(Series* s, const std::string& text)
{
    s->completed = 0;
    size_t at = 0;
    // Stops at the end of the text or when every event has a line, so extra lines are ignored.
    while (at < text.size() && s->completed < int(s->events.size())) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        // Without a final newline, end is text.size(), so at passes the end and the loop stops.
        at = end + 1;
        int values[SERIES_MAX_RIDERS];
        int n = 0;
        const char* p = line.c_str();
        // Reads at most robot count + 1 numbers; further numbers on the line are ignored.
        while (n <= s->robot_count) {
            char* after = nullptr;
            // Cleared so that ERANGE below refers to this strtol call only.
            errno = 0;
            long v = std::strtol(p, &after, 10);
            if (after == p)
                break;
            p = after;
            // Never an index outside the points tables: out-of-range
            // positions are limited to 1 .. robot count + 1.
            if (errno == ERANGE)
                v = v < 0 ? 1 : s->robot_count + 1;
            // Example with three robots: 7 becomes 4, giving position 3, and 0 becomes 1, giving
            // position 0. An overflowed value goes to the matching end of the range.
            values[n++] = int(std::clamp<long>(v, 1, s->robot_count + 1)) - 1;
        }
        // A short or blank line ends the reading; complete lines after it are not used.
        if (n <= s->robot_count)
            break;  // a short line ends the standings
        SeriesEvent& e = s->events[size_t(s->completed)];
        std::copy(values, values + n, e.positions);
        s->completed++;
    }
    // Positions and completed have just changed, so the round ranks must be rebuilt.
    series_rounds_rank(s);
}

void series_standings_load(Series* s)
{
    std::string text;
    // A missing or unreadable file is read as empty text, which leaves completed at 0.
    if (!stream_read_all(s->standings_name.c_str(), &text))
        text.clear();
    series_standings_parse(s, text);
}

bool series_standings_save(const Series& s, std::string* error)
{
    // The user folder and the standings name's sub-folders must exist before the file can be
    // replaced.
    user_folder_create();
    make_user_subfolders(s.standings_name);
    return user_file_replace(s.standings_name.c_str(), series_standings_text(s), error);
}

void series_list_load(SeriesList* list, const std::vector<std::string>& data_files,
                      const std::vector<std::string>& track_names, int debug_level)
{
    *list = SeriesList();
    // The name must be longer than ".series" itself, so a bare ".series" is skipped.
    auto ends_series = [](const std::string& n) { return n.size() > 7 && n.compare(n.size() - 7, 7, ".series") == 0; };
    for (const std::string& name : data_files) {
        if (!ends_series(name))
            continue;
        // The "@" prefix opens the data file under the name the list holds; a file that fails to
        // open is skipped without a problem message.
        Stream* in = stream_open(("@" + name).c_str(), "rb");
        if (!in)
            continue;
        Series s;
        std::string why;
        bool ok = series_read(in, name, track_names, debug_level, &s, &why);
        stream_close(in);
        if (!ok) {
            // Problems are kept in data-file order and also logged.
            list->problems.push_back("Series '" + name + "' left out: " + why);
            log_printf("%s\n", list->problems.back().c_str());
            continue;
        }
        // Only series that parsed get their standings loaded.
        series_standings_load(&s);
        list->series.push_back(std::move(s));
    }
}

// Finish points accumulate from the event after the previous round-closing event up to each
// closing event. There the riders are ranked by their sums and the sums restart from zero.
void series_rounds_rank(Series* s)
{
    int riders = s->robot_count + 1;
    int sums[SERIES_MAX_RIDERS] = {};
    for (int k = 0; k < s->completed; k++) {
        SeriesEvent& e = s->events[size_t(k)];
        // Positions stay within 0 .. robot count, so they always index inside finish_points.
        for (int m = 0; m < riders; m++)
            sums[m] += e.finish_points[e.positions[m]];
        if (e.round_points[0] == 0)
            continue;
        // Repeated selection of the best unranked rider: a higher sum wins, and equal sums go to
        // the better position in the closing event. For example, two riders with 25 points each at
        // positions 1 and 0 get ranks 1 and 0.
        bool ranked[SERIES_MAX_RIDERS] = {};
        for (int f = 0; f < riders; f++) {
            int best = -1;
            for (int m = 0; m < riders; m++) {
                if (ranked[m])
                    continue;
                if (best < 0 || sums[m] > sums[best] || (sums[m] == sums[best] && e.positions[m] < e.positions[best]))
                    best = m;
            }
            ranked[best] = true;
            // Rank arrays of closing events that are not yet completed keep their earlier values.
            e.round_ranks[best] = f;
        }
        std::fill(sums, sums + riders, 0);
    }
}

bool series_lineup(const Series& s, int lineup[SERIES_MAX_RIDERS])
{
    // The next event is the first one not completed.
    int k = s.completed;
    // Every event completed: the line-up is left untouched.
    if (k >= int(s.events.size()))
        return false;
    std::fill(lineup, lineup + SERIES_MAX_RIDERS, int(LINEUP_EMPTY));
    int n = s.robot_count;
    // For the first event, robots fill slots 0 .. n-1 in file order and the player takes slot n.
    if (k == 0) {
        for (int i = 0; i < n; i++)
            lineup[i] = LINEUP_ROSTER_NUMBER + s.robot_numbers[i];
        lineup[n] = LINEUP_HUMAN;
        return true;
    }
    // The gate picks go worst first, by the previous event's positions.
    static const int narrow[] = {6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34};
    static const int wide[] = {10, 9,  11, 8,  12, 7,  13, 6,  14, 5,  15, 4,  16, 3,  17, 2,  18, 1,  19, 0,
                               20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};
    const int* picks = n <= 14 ? narrow : wide;
    int pick_count = n <= 14 ? int(std::size(narrow)) : int(std::size(wide));
    const SeriesEvent& prev = s.events[size_t(k - 1)];
    int next = 0;
    auto take = [&](int value) {
        // Values past the end of the table are dropped.
        if (next < pick_count)
            lineup[picks[next++]] = value;
    };
    // Positions go from worst to best, and positions above n are grouped with n. Within one
    // position the robots go in file order and the player comes last.
    for (int p = n; p >= 0; p--) {
        for (int i = 0; i < n; i++)
            if (std::min(prev.positions[i], n) == p)
                take(LINEUP_ROSTER_NUMBER + s.robot_numbers[i]);
        if (std::min(prev.positions[n], n) == p)
            take(LINEUP_HUMAN);
    }
    return true;
}

Series* series_selected(SeriesList* list)
{
    if (list->selected < 0 || list->selected >= int(list->series.size()))
        return nullptr;
    return &list->series[size_t(list->selected)];
}

bool series_may_enter(const SeriesList& list)
{
    // Entering is allowed when nothing is pending, or when the pending event belongs to another
    // series.
    return list.pending_series < 0 || list.pending_series != list.selected;
}

void series_mark_pending(SeriesList* list)
{
    if (Series* s = series_selected(list)) {
        // The event's index is recorded so that series_result_store can check it still matches
        // completed.
        list->pending_series = list->selected;
        list->pending_event = s->completed;
    }
}

void series_reset_points(SeriesList* list)
{
    // Only the count is reset. Old positions stay in memory until overwritten, and the file is not
    // written here.
    if (Series* s = series_selected(list))
        s->completed = 0;
}

bool series_result_store(SeriesList* list, const std::vector<SeriesFinisher>& standings, std::string* save_message)
{
    if (save_message)
        save_message->clear();
    // A pending index outside the list clears the pending mark and records nothing.
    if (list->pending_series < 0 || list->pending_series >= int(list->series.size())) {
        list->pending_series = list->pending_event = -1;
        return false;
    }
    Series& s = list->series[size_t(list->pending_series)];
    // Points reset or another result stored since the event started: the result is discarded.
    if (list->pending_event != s.completed || s.completed >= int(s.events.size())) {
        list->pending_series = list->pending_event = -1;
        return false;
    }
    SeriesEvent& e = s.events[size_t(s.completed)];
    int n = s.robot_count;
    // Riders not found in the standings stay at the last position, n.
    std::fill(e.positions, e.positions + SERIES_MAX_RIDERS, n);
    int place = 0;
    // More riders than the series has (a number repeated) must not push a
    // place past the last.
    auto next_place = [&]() { return std::min(place++, n); };
    // Example with n = 3 and five matching finishers: places 0, 1, 2, 3, 3.
    for (const SeriesFinisher& f : standings) {
        // An unplaced player keeps the last position but does not take a place, so the robots
        // after it move up.
        if (f.player && f.placed)
            e.positions[n] = next_place();
        // Numbers are compared as decimal text, and each finisher matches at most the first robot
        // with that number.
        for (int i = 0; i < n; i++)
            if (f.number == text_printf("%d", s.robot_numbers[i])) {
                e.positions[i] = next_place();
                break;
            }
    }
    s.completed++;
    series_rounds_rank(&s);
    // The pending mark is cleared before the save, so the result counts and the function returns
    // true even when the save fails.
    list->pending_series = list->pending_event = -1;
    std::string error;
    // The +1 skips the '@', and the precision limits keep the message bounded.
    if (!series_standings_save(s, &error) && save_message)
        *save_message = text_printf("Can't save the standings \"%.900s\": %.100s", s.standings_name.c_str() + 1,
                                    error.c_str());
    return true;
}

SeriesTable series_table(const Series& s, const std::string& player_number)
{
    // The heading names the next event while one remains, otherwise the series title.
    SeriesTable t;
    if (s.completed < int(s.events.size()))
        t.heading = text_printf("Next Event: %.900s", s.events[size_t(s.completed)].name.c_str());
    else
        t.heading = text_printf("%.900s Final Standings", s.title.c_str());
    std::vector<Round> rounds = rounds_of(s);
    // At least one block, even with no rounds; otherwise one block per eight rounds, e.g. 17
    // rounds give 3 blocks.
    int blocks = std::max(1, (int(rounds.size()) + 7) / 8);
    for (int b = 0; b < blocks; b++)
        t.blocks.push_back(table_block(s, rounds, b, player_number));
    return t;
}
