/*
 * Turns the session and the frame loop's state into a HUD frame for the viewed slot and draws it.
 * app_hud_draw gathers HudSources from the options and the configuration; hud_frame_build takes
 * one timing view and one set of rider labels from the session and hands the same ones to
 * instruments_of and overlay_of, so both halves show the same race state. The instruments are
 * drawn only in rider and chase view, the overlay in every view but the title and the editor. The
 * fps counter advances every frame, even when the HUD is hidden.
 */
#include "core/app/app_hud.h"

#include "core/app/app_state.h"
#include "core/message_log.h"
#include "core/session.h"
#include "files/config.h"
#include "physics/bike.h"
#include "physics/chassis.h"
#include "render/scene_stats.h"
#include "track/track.h"

#include <cstring>

namespace {

// Returns a default HudInstruments when the slot is out of range or has no bike.
HudInstruments instruments_of(Session& s, TimingView* view, const RiderLabels& labels, const HudSources& src)
{
    HudInstruments in;
    int slot = src.viewed_slot;
    const Bike* b = slot >= 0 && slot < SLOT_COUNT ? s.riders[slot].bike : nullptr;
    if (!b)
        return in;
    in.shown = true;
    in.rpm = bike_rpm(b);
    in.gear = bike_gear(b);
    // Practice laps are passed only in a time trial; otherwise the pit board gets null.
    in.pit_board = hud_pit_board(view, labels, slot, s.race.time_trial ? &s.race.practice_laps : nullptr);
    in.lapping = hud_lapping_riders(view, labels, slot);
    in.lean_indicator = src.lean_indicator;
    in.roll = body_roll(b->body[BODY_FRAME]);
    in.lean = b->controls.lean;
    return in;
}

HudOverlay overlay_of(Session& s, TimingView* view, const RiderLabels& labels, const HudSources& src)
{
    HudOverlay o;
    const Track& t = s.track;
    o.map_texture = unsigned(t.map_texture);
    MapPlace places[MAX_RACE_SLOTS];
    // Only slots with a bike fill their entry of places.
    for (int j = 0; j < SLOT_COUNT; j++)
        if (const Bike* b = s.riders[j].bike) {
            const dReal* p = dBodyGetPosition(b->body[BODY_FRAME]);
            // The map uses x and z only; the height is dropped.
            places[j] = MapPlace{true, p[0], p[2]};
        }
    o.dots = hud_map_dots(view, places, t.hf.extent, src.viewed_slot);
    if (src.viewed_slot >= 0 && src.viewed_slot < SLOT_COUNT)
        if (const Bike* b = s.riders[src.viewed_slot].bike) {
            dVector3 f;
            // The frame's -z axis in world space is the bike's heading.
            dBodyVectorToWorld(b->body[BODY_FRAME], 0, 0, -1, f);
            o.heading_shown = true;
            o.heading_x = float(f[0]);
            o.heading_z = float(f[2]);
        }
    o.title = hud_opening_title(&s.race.timing, t.title, s.race.event_name);
    o.board = hud_timing_board(view, labels, src.viewed_slot);
    std::vector<std::string> render_lines;
    char line[96];
    // Render statistics lines are gathered only when asked for; render_stats_line returning false
    // ends the list.
    for (int i = 0; src.stats.render && render_stats_line(i, line, sizeof line); i++)
        render_lines.push_back(line);
    o.stats = hud_stats_lines(src.stats, src.fps, &s.race.timing, src.ping, render_lines);
    if (src.messages)
        for (int k = src.messages->visible - 1; k >= 0; k--)
            o.messages.push_back(message_log_line(src.messages, k));
    return o;
}

}  // namespace

HudFrame hud_frame_build(Session& s, const HudSources& src)
{
    HudFrame f;
    TimingView view = session_timing_view(&s);
    RiderLabels labels = session_rider_labels(&s);
    f.instruments = instruments_of(s, &view, labels, src);
    f.overlay = overlay_of(s, &view, labels, src);
    return f;
}

void app_hud_draw(App& app, int width, int height)
{
    // Counted before the HUD check, so the fps stays right while the HUD is off.
    int fps = fps_counter_frame(&app.fps, app.frame_now);
    bool race_view = app.view != VIEW_TITLE && app.view != VIEW_EDITOR;
    if (app.opts.show_hud && race_view) {
        HudSources src;
        src.viewed_slot = app.viewed_slot;
        // The option counts as on only when its label is exactly "Yes".
        src.lean_indicator = std::strcmp(config_choice_label("lean_indicator"), "Yes") == 0;
        src.stats.fps = app.opts.draw_fps != 0;
        src.stats.time = app.opts.draw_time != 0;
        src.stats.ping = app.opts.draw_ping != 0;
        src.stats.render = app.opts.draw_render_stats != 0;
        src.fps = fps;
        src.ping = app.ping;
        src.messages = &app.messages;
        HudFrame f = hud_frame_build(app.session, src);
        if (app.view == VIEW_RIDER || app.view == VIEW_CHASE)
            hud_draw_instruments(f.instruments, width, height);
        hud_draw_overlay(f.overlay, width, height);
    }
}
