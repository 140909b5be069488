/*
 * Ties a running session to the points series. An event's session parameters come from the chosen
 * series, and the race's standings are turned into the finisher list the series stores.
 */
#include "core/series_run.h"

#include "core/session.h"
#include "physics/bike.h"
#include "race/series.h"

#include <vector>

namespace {

// Finishers follow standings order, using the final list once results are final. Slots whose bike
// is gone are skipped, and only the player's entry gets placed set.
std::vector<SeriesFinisher> series_finishers(Session* s)
{
    TimingView view = session_timing_view(s);
    const RaceTiming& t = s->race.timing;
    bool final = t.results_final;
    const Standing* list = final ? t.final_standings : t.standings;
    int count = final ? t.final_count : t.standings_count;
    std::vector<SeriesFinisher> out;
    for (int i = 0; i < count; i++) {
        int slot = list[i].slot;
        const Rider& r = s->riders[slot];
        if (!r.bike)
            continue;
        SeriesFinisher f;
        f.number = bike_rider_number(r.bike);
        f.player = slot == s->player_slot;
        if (f.player)
            f.placed = final || (rider_finished(&view, slot) && cut_track_penalty(&view, slot) == 0);
        out.push_back(f);
    }
    return out;
}

}  // namespace

bool series_event_start(Session* s, bool record_demo)
{
    if (!s->series)
        return false;
    // A result still pending is recorded first, so the event started is
    // the one that follows it.
    series_result_record(s);
    Series* series = series_selected(s->series);
    if (!series)
        return false;
    SessionParams p;
    if (!series_lineup(*series, p.lineup.data()))
        return false;
    // The next event is the one indexed by the count of completed events. Minutes become ticks, so
    // 20 minutes gives 1200 * TICKS_PER_SECOND.
    const SeriesEvent& e = series->events[size_t(series->completed)];
    s->settings.track = e.track_name;
    p.record = record_demo;
    p.time_limit = e.minutes * 60 * TICKS_PER_SECOND;
    p.laps = e.laps;
    p.skill = series->skill;
    p.event_name = e.name;
    return session_start(s, p);
}

bool series_result_record(Session* s)
{
    if (!s->series || s->series->pending_series < 0)
        return false;
    std::string save_message;
    bool stored = series_result_store(s->series, series_finishers(s), &save_message);
    // The store's message is posted whether or not a result was stored.
    if (!save_message.empty())
        session_post(s, save_message.c_str());
    return stored;
}
