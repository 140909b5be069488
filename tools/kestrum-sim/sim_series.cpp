/*
 * Runs a points series headless and prints its progress. It loads the track catalogue and the
 * series list, picks the series asked for by name, and sets up one Session in which a robot rides
 * the player's place. Each remaining event is then raced in order, ticking until the results are
 * final or a time cap is hit. Each result is recorded and the series table printed. The session
 * points at the series list, so the list, declared first, outlives it, and session_end runs before
 * returning.
 */
#include "sim_series.h"

#include "core/series_run.h"
#include "core/session.h"
#include "files/stream.h"
#include "physics/bike.h"
#include "race/series.h"
#include "track/track.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// A series by its file name, with or without ".series", or by its title.
int find_series(const SeriesList& list, const std::string& name)
{
    // The first series in list order that matches wins; "spring" finds a file named
    // "spring.series".
    for (size_t i = 0; i < list.series.size(); i++) {
        const Series& s = list.series[i];
        if (s.file_name == name || s.file_name == name + ".series" || s.title == name)
            return int(i);
    }
    return -1;
}

// The simulated-time cap of one event: two minutes a lap, or the time
// limit plus ten minutes for the laps after it.
int event_cap_ticks(const SimOptions& o, const SeriesEvent& e)
{
    // max_seconds overrides the cap. Otherwise a 5-minute race with 2 laps gets 300 + 600 + 240 =
    // 1140 s, and a 3-lap race gets 360 + 60 = 420 s.
    int seconds = o.max_seconds > 0 ? o.max_seconds
                  : e.minutes > 0   ? e.minutes * 60 + 600 + e.laps * 120
                                    : e.laps * 120 + 60;
    return seconds * TICKS_PER_SECOND;
}

// What the series file holds, so a script can check the table.
void print_series(const Series& series, const std::string& player_number)
{
    // Robot numbers, the player's number, then each event with its track, length and both points
    // lists.
    std::printf("robots:");
    for (int i = 0; i < series.robot_count; i++)
        std::printf(" %d", series.robot_numbers[i]);
    std::printf("\nplayer: %s\n", player_number.c_str());
    for (size_t k = 0; k < series.events.size(); k++) {
        const SeriesEvent& e = series.events[k];
        std::printf("event %d \"%s\" on %s, %d minutes, %d laps\n  finish points:", int(k + 1), e.name.c_str(),
                    e.track_name.c_str(), e.minutes, e.laps);
        for (int p : e.finish_points)
            std::printf(" %d", p);
        std::printf("\n  round points:");
        for (int p : e.round_points)
            std::printf(" %d", p);
        std::printf("\n");
    }
}

// The time shown runs from gate drop, not from the clock's start. The player's slot is marked with
// "*", and slots without a bike are left out.
void print_event(const Session& s, int number, const SeriesEvent& e, bool final)
{
    const RaceTiming& t = s.race.timing;
    std::printf("ran event %d \"%s\" on %s: %s after %.1f s\n", number, e.name.c_str(), e.track_name.c_str(),
                final ? "final results" : "stopped, live standings", double(t.clock - t.start_tick) / TICKS_PER_SECOND);
    const Standing* list = final ? t.final_standings : t.standings;
    int count = final ? t.final_count : t.standings_count;
    std::printf("  order:");
    for (int i = 0; i < count; i++) {
        const Rider& r = s.riders[list[i].slot];
        if (r.bike)
            std::printf(" %s%s", bike_rider_number(r.bike), list[i].slot == s.player_slot ? "*" : "");
    }
    std::printf("\n");
}

// Each block prints its own header row, then its rows, with every column padded to 14 characters.
void print_table(const Series& series, const std::string& player_number)
{
    SeriesTable t = series_table(series, player_number);
    std::printf("%s\n", series.title.c_str());
    std::printf("%s\n", t.heading.c_str());
    for (const SeriesTableBlock& b : t.blocks) {
        std::printf("%4s | %5s", "No.", "Total");
        for (const std::string& h : b.headers)
            std::printf(" | %-14s", h.c_str());
        std::printf("\n");
        for (const SeriesTableRow& r : b.rows) {
            std::printf("%4s | %5s", r.number.c_str(), r.total.c_str());
            for (const std::string& c : r.cells)
                std::printf(" | %-14s", c.c_str());
            std::printf("\n");
        }
    }
}

}  // namespace

int sim_series_run(const SimOptions& o)
{
    TrackCatalogue tracks;
    // Without a track catalogue nothing can run, so this returns 1 before any series is loaded.
    if (!track_catalogue_build(&tracks)) {
        std::fprintf(stderr, "kestrum-sim: no tracks found\n");
        return 1;
    }
    SeriesList list;
    series_list_load(&list, data_file_names(), tracks.names, 0);
    list.selected = find_series(list, o.series);
    // An unknown name lists every loaded series with its title on standard error.
    if (list.selected < 0) {
        std::fprintf(stderr, "kestrum-sim: no points series named '%s'; there are:\n", o.series.c_str());
        for (const Series& s : list.series)
            std::fprintf(stderr, "  %s (\"%s\")\n", s.file_name.c_str(), s.title.c_str());
        return 1;
    }
    Series& series = list.series[size_t(list.selected)];
    auto session = std::make_unique<Session>();
    Session& s = *session;
    // Borrowed pointer: the list must stay alive as long as the session uses it.
    s.series = &list;
    s.settings.learn = false;
    s.settings.robot_rides_player = true;
    // A negative seed leaves the session's own seed in place.
    if (o.seed >= 0)
        s.settings.seed = o.seed;
    std::printf("series %s (\"%s\"), %d robots, %d of %d events done; standings in %s%s\n", series.file_name.c_str(),
                series.title.c_str(), series.robot_count, series.completed, int(series.events.size()), user_folder(),
                series.standings_name.c_str() + 1);
    print_series(series, s.settings.player.number);
    int run = 0;
    int status = 0;
    // Each pass runs the event at index completed. The loop stops when none remain or after
    // o.events runs, and 0 means no limit.
    while (series.completed < int(series.events.size()) && (o.events == 0 || run < o.events)) {
        int k = series.completed;
        const SeriesEvent& e = series.events[size_t(k)];
        // A failed start sets status 1 and leaves the loop, but the table is still printed and the
        // session ended.
        if (!series_event_start(&s, false)) {
            std::fprintf(stderr, "kestrum-sim: can't start event %d (track '%s')\n", k + 1, e.track_name.c_str());
            status = 1;
            break;
        }
        series_mark_pending(&list);
        int cap = event_cap_ticks(o, e);
        // Ticks until results are final or the cap is reached; final then says which standings
        // print_event shows.
        for (int tick = 0; tick < cap && !s.race.timing.results_final; tick++)
            simulation_tick(&s);
        bool final = s.race.timing.results_final;
        print_event(s, k + 1, e, final);
        // Results that never became final are taken from the live standings.
        series_result_record(&s);
        run++;
    }
    // Printed after the last event run, whether or not all of them ran.
    print_table(series, s.settings.player.number);
    session_end(&s);
    return status;
}
