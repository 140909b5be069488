// The menus in the running game: what their actions do to the session, the
// window and the bindings, and the pointer that hovers and drags.
#include "core/app/app_state.h"

#include "core/app/app_scene.h"
#include "core/series_run.h"
#include "core/console.h"
#include "core/session.h"
#include "files/config.h"
#include "files/stream.h"
#include "physics/bike.h"
#include "physics/powertrain.h"
#include "platform/devices.h"
#include "platform/log.h"
#include "platform/window.h"
#include "render/scene_stats.h"
#include "robots/lines.h"
#include "track/track.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// True only when the choice's label is exactly "Yes".
bool choice_is_yes(const char* key)
{
    return std::strcmp(config_choice_label(key), "Yes") == 0;
}

// The chosen track, for the next session.
void prepare_session(App& app)
{
    SessionSettings& st = app.session.settings;
    int t = app.menu.track.choice_value;
    // Only the track changes; an out-of-range choice leaves the previous track in the settings.
    if (t >= 0 && size_t(t) < track_catalogue.names.size())
        st.track = track_catalogue.names[size_t(t)];
}

void after_session_start(App& app)
{
    app.paused = false;
    // -1 matches no second, so the next progress log line is always written.
    app.player_log_second = -1;
    app_place_free_camera(app);
}

void start_race(App& app)
{
    // Leaves any server before starting a local race.
    app_net_leave(app);
    prepare_session(app);
    // Fills app.lineup from the menu before the race parameters are made.
    menu_lineup(app.lineup.data());
    if (app.opts.debug_level >= 1)
        log_printf("Starting a race on %s\n", app.session.settings.track.c_str());
    app_start_session(app, app_race_params(app));
    after_session_start(app);
    // The next race from the menu starts from the rotated line-up.
    menu_rotate_lineup(app.opts.rotate_lineup);
}

void start_time_trial(App& app)
{
    app_net_leave(app);
    prepare_session(app);
    SessionParams p;
    p.time_trial = true;
    // A large lap count for the time trial.
    p.laps = 1000;
    p.skill = config_choice("skill");
    app_start_session(app, p);
    after_session_start(app);
}

// A demo chosen on "Playback Race": watched on its own ("Playback Only"),
// or raced against from the first gate set to "Human" (else gate 1) on
// "New Race". Its track, race length and riders come from the demo.
void start_playback(App& app, int demo)
{
    // An out-of-range demo does nothing: the current session and connection stay as they are.
    if (demo < 0 || size_t(demo) >= app.demos.size())
        return;
    app_net_leave(app);
    // All slots start empty; only the human slot set below is filled here.
    app.lineup.fill(LINEUP_EMPTY);
    if (std::strcmp(config_choice_label("playback_mode"), "Race Against") == 0) {
        int lineup[SLOT_COUNT];
        menu_lineup(lineup);
        int human = 0;
        // Example: a menu line-up with the human at slot 2 puts LINEUP_HUMAN at app.lineup[2];
        // with no human slot, slot 0 gets it.
        while (human < SLOT_COUNT && lineup[human] != LINEUP_HUMAN)
            human++;
        app.lineup[size_t(human < SLOT_COUNT ? human : 0)] = LINEUP_HUMAN;
    }
    SessionParams p;
    p.lineup = app.lineup;
    p.playback = true;
    // The "@" prefix makes the path a data folder name.
    p.demo = "@" + app.demos[size_t(demo)].path;
    p.record = choice_is_yes("record");
    p.laps = 10;
    p.skill = config_choice("skill");
    if (app.opts.debug_level >= 1)
        log_printf("Playing %s\n", p.demo.c_str());
    app_start_session(app, p);
    after_session_start(app);
}

// "Enter Next Event" (the result will count) or "Practice Next Event":
// the series' next event on its track; the "Track" choice follows.
void start_series_event(App& app, bool enter)
{
    app_net_leave(app);
    Session& s = app.session;
    // The player choice is read again from the configuration before the event starts.
    s.settings.player = player_choice_from_config(data_file_names());
    bool started = series_event_start(&s, choice_is_yes("record"));
    // The scene and the viewed slot are updated even when the event fails to start.
    app_scene_session_started(app.scene, s, &app.messages, app.clock.real_clock);
    app.viewed_slot = s.race.viewed_slot;
    // On failure the pending mark, the track choice and the pause state are left as they were.
    if (!started)
        return;
    if (enter)
        series_mark_pending(&app.series);
    if (app.opts.debug_level >= 1)
        log_printf("Starting series event %s on %s%s\n", s.race.event_name.c_str(), s.settings.track.c_str(),
                   enter ? "" : " (practice)");
    // The menu's "Track" choice follows the event's track when the catalogue lists it.
    int t = track_find(s.settings.track.c_str());
    if (t >= 0)
        app.menu.track.choice_value = t;
    after_session_start(app);
}

void switch_video_mode(App& app)
{
    int mode = config_choice("video_mode");
    // Mode 1 is a window at the configured xres and yres.
    if (mode == 1) {
        window_set_mode(app.window, config_int("xres"), config_int("yres"), false);
        app.fullscreen = false;
        return;
    }
    int w = 0, h = 0;
    // Modes from 2 read "WxH" from the list; mode 0, an out-of-range mode or an unparsable entry
    // passes 0 x 0 to the full-screen call.
    if (mode >= 2 && size_t(mode) < app.video_modes.size())
        std::sscanf(app.video_modes[size_t(mode)].c_str(), "%dx%d", &w, &h);
    window_set_mode(app.window, w, h, true);
    app.fullscreen = true;
}

// Null unless the viewed slot has a bike driven by the player.
Bike* player_bike(App& app)
{
    Rider& r = app.session.riders[app.viewed_slot];
    return r.bike && r.driver == DRIVER_PLAYER ? r.bike : nullptr;
}

// Indexed by menu.screen for the debug log, so the order must follow the screen numbers, one name
// per screen.
const char* const screen_names[SCREEN_COUNT] = {
    "Main Menu", "New Race", "List", "Time Trial", "Bike Setup", "Suspension and Gearing",
    "Advanced Stability Setup", "Customize Controls", "Graphics/Sound Setup", "Quit", "Playback Race",
    "Points Series", "Series", "Chat", "Multiplayer",
};

}  // namespace

void app_menu_start(App& app)
{
    Menu& m = app.menu;
    m.keys = menu_keys_resolve(app.window);
    m.bindings = app.bindings;
    m.capture = &app.capture;
    // The stability slider is truncated to a whole number.
    m.stability_whole = int(config_slider("stability"));
    m.series = &app.series;
    server_history_load(&m.server_history);
    int t = track_find(app.session.settings.track.c_str());
    // A start track missing from the catalogue shows as choice 0.
    menu_set_tracks(&m, track_catalogue.titles, t < 0 ? 0 : t);
    std::vector<std::string> demos;
    for (const DemoEntry& d : app.demos)
        demos.push_back(d.label);
    menu_set_demos(&m, demos);
    app.cursor_x = axis_open(app.window, "cursor-x");
    app.cursor_y = axis_open(app.window, "cursor-y");
    // Connecting to a server starts with the menu closed.
    menu_open(&m, app.opts.connect.empty() ? SCREEN_MAIN : SCREEN_NONE);
    // An empty action right after opening logs the screen change.
    app_menu_action(app, MenuAction{});
}

// First logs a screen change once, clearing the flag, then performs the action; callers pass an
// empty MenuAction just for the logging.
void app_menu_action(App& app, MenuAction a)
{
    if (app.menu.changed) {
        app.menu.changed = false;
        if (app.opts.debug_level >= 1)
            log_printf("Menu: %s\n", app.menu.screen >= 0 && app.menu.screen < SCREEN_COUNT
                                          ? screen_names[app.menu.screen]
                                          : "closed");
        const Series* series = series_selected(&app.series);
        if (app.menu.screen == SCREEN_SERIES && series && app.opts.debug_level >= 1)
            log_printf("Series: %s, %d of %d events recorded, %s\n", series->title.c_str(), series->completed,
                       int(series->events.size()), series_table(*series, config_text("number")).heading.c_str());
    }
    switch (a.kind) {
    case MENU_ACT_NONE:
        break;
    case MENU_ACT_RIDER_INFO:
        app_net_rider_info_changed(app);
        break;
    case MENU_ACT_START_RACE:
        start_race(app);
        break;
    case MENU_ACT_START_TIME_TRIAL:
        start_time_trial(app);
        break;
    case MENU_ACT_PLAY_DEMO:
        start_playback(app, a.demo);
        break;
    case MENU_ACT_SERIES_ENTER:
    case MENU_ACT_SERIES_PRACTICE:
        start_series_event(app, a.kind == MENU_ACT_SERIES_ENTER);
        break;
    case MENU_ACT_QUIT:
        app.quit = true;
        break;
    case MENU_ACT_CAPTURE:
        capture_start(&app.capture, a.binding, app.window, app.opts.debug_level);
        break;
    case MENU_ACT_SWITCH_VIDEO_MODE:
        switch_video_mode(app);
        break;
    case MENU_ACT_APPLY_SETUP:
        // Setup changes apply only to the player's own bike.
        if (Bike* b = player_bike(app))
            bike_apply_setup(b);
        break;
    case MENU_ACT_CHAT:
        app_chat_input(app, a.code);
        break;
    case MENU_ACT_CONNECT:
        app_net_connect(app, config_text("server_name"));
        break;
    case MENU_ACT_DISCONNECT:
        net_disconnect_request(&app.net);
        break;
    case MENU_ACT_REQUEST_RESTART:
        net_request_restart(&app.net);
        break;
    case MENU_ACT_ROOST_DENSITY:
        // Kept in both the options and the session settings.
        app.opts.roost_frequency = int(config_slider("roost_density"));
        app.session.settings.roost_density = app.opts.roost_frequency;
        break;
    }
}

void app_chat_open(App& app, bool by_key)
{
    // The chat screen opens before the chat line; by_key is true from game_action when the code
    // lies in the keyboard range.
    menu_open(&app.menu, SCREEN_CHAT);
    chat_open(&app.chat, by_key);
    app_menu_action(app, MenuAction{});
}

void app_chat_input(App& app, int code)
{
    // Gathers what a chat line or console command may act on.
    ConsoleTarget t;
    t.session = &app.session;
    t.messages = &app.messages;
    t.real_clock = app.clock.real_clock;
    t.viewed_slot = app.viewed_slot;
    t.free_camera = &app.free_camera;
    // Chat goes to the server once it has given us a slot.
    t.server = net_chat_queue(&app.net);
    chat_input(&app.chat, code, app.menu.keys, &t);
    // A command that asks for render statistics turns the line on and clears the recorded maxima.
    if (t.render_stats) {
        app.opts.draw_render_stats = 1;
        render_stats_clear_max();
    }
}

bool app_race_held(App& app)
{
    // A connected race is never held, and nothing is held while the menu is hidden.
    if (!menu_shown(app.menu) || app.connected)
        return false;
    return app.menu.screen == SCREEN_CHAT || app_viewing_player(app);
}

void app_menu_pointer(App& app)
{
    // Without both pointer axes the pointer does nothing.
    if (!app.cursor_x || !app.cursor_y)
        return;
    MenuPointer p{axis_read(app.cursor_x), axis_read(app.cursor_y)};
    // Only a change of position acts, so a still pointer does not hover again every tick; the new
    // position is stored even with the menu hidden.
    bool moved = p.x != app.menu.pointer.x || p.y != app.menu.pointer.y;
    app.menu.pointer = p;
    if (!moved || !menu_shown(app.menu))
        return;
    // Dragging follows the cursor-left press tracked in handle_event; hover is suppressed while a
    // capture runs.
    if (app.drag)
        app_menu_action(app, menu_input(&app.menu, MENU_DRAG_CODE));
    else if (!capture_running(app.capture))
        menu_pointer_hover(&app.menu);
}

void app_menu_end(App& app)
{
    capture_cancel(&app.capture);
    axis_close(app.cursor_x);
    axis_close(app.cursor_y);
    // Nulled so that app_menu_pointer returns early after shutdown.
    app.cursor_x = app.cursor_y = nullptr;
}

void app_bind_first_pad(App& app)
{
    // A pad is bound only when no configuration was found, and only the first pad listed.
    if (app.config_found)
        return;
    for (const InputDevice* d : input_devices()) {
        if (!d->pad)
            continue;
        bindings_pad_layout(app.bindings, d->name.c_str());
        log_printf("Bound the game pad %s\n", d->name.c_str());
        return;
    }
}

void app_device_messages(App& app)
{
    // Device notices are taken each frame and shown as messages.
    for (const std::string& line : input_device_notices_take())
        message_log_add(&app.messages, app.clock.real_clock, "%s", line.c_str());
}

void app_log_player_progress(App& app)
{
    if (app.opts.debug_level < 1)
        return;
    Session& s = app.session;
    const Rider& r = s.riders[app.viewed_slot];
    if (!r.bike || r.driver != DRIVER_PLAYER)
        return;
    // Whole seconds of the race clock from the start (negative before it).
    int second = (s.race.timing.clock - s.race.timing.start_tick) / TICKS_PER_SECOND;
    // At most one line per whole second.
    if (second == app.player_log_second)
        return;
    app.player_log_second = second;
    const dReal* p = dBodyGetPosition(r.bike->body[BODY_FRAME]);
    double dx = p[0] - s.player_start.x, dz = p[2] - s.player_start.z;
    // The gear is printed plus one, so bike_gear counts from 0.
    log_printf("Player: %d s, %.1f ft from the gate, %.1f mph, gear %d, %.0f rpm\n", second,
               std::sqrt(dx * dx + dz * dz), bike_speed_mph(r.bike), bike_gear(r.bike) + 1, engine_rpm(r.bike));
}

// A point about `ahead` feet further along the first lap plan's lines from
// the one nearest the bike in its segment (on into the next segment's line).
// False when the plan has no line for the segment.
static bool plan_point_ahead(const Session& s, int gates_passed, const dReal* p, double ahead, float out[2])
{
    const LineTable& t = s.lines;
    // Without rows nothing is written, and the caller keeps its own aim.
    if (lines_row_count(&t) <= 0)
        return false;
    int row = segment_row(&t, segment_of(&s.course, gates_passed));
    auto line_of = [&](int r) -> const RacingLine* {
        // Rows outside the first lap plan, or a plan entry with no matching slot or no points,
        // give no line.
        if (r < 0 || size_t(r) >= t.plans[0].size())
            return nullptr;
        int slot = lines_find_id(&t, r, t.plans[0][size_t(r)]);
        const RacingLine* l = slot >= 0 ? lines_slot(&t, r, slot) : nullptr;
        return l && !l->points.empty() ? l : nullptr;
    };
    const RacingLine* l = line_of(row);
    if (!l)
        return false;
    // Nearest point by squared distance in x and z.
    size_t nearest = 0;
    double best = 1e30;
    for (size_t i = 0; i < l->points.size(); ++i) {
        double dx = l->points[i].x - p[0], dz = l->points[i].z - p[2];
        if (dx * dx + dz * dz < best) {
            best = dx * dx + dz * dz;
            nearest = i;
        }
    }
    const LinePoint* at = &l->points[nearest];
    double gone = 0;
    // Walks forward adding x-z distances until at least `ahead` is covered, so it may overshoot by
    // one step; at a line's end it moves to the next row's line, and if there is none it stops at
    // the last point reached.
    for (size_t i = nearest + 1; gone < ahead; ++i) {
        if (i == l->points.size()) {
            row = lines_next_row(&t, row);
            l = line_of(row);
            if (!l)
                break;
            i = 0;
        }
        const LinePoint& n = l->points[i];
        gone += std::hypot(n.x - at->x, n.z - at->z);
        at = &n;
    }
    // Written only on success, so a false return leaves out untouched.
    out[0] = at->x;
    out[1] = at->z;
    return true;
}

void app_log_player_course(App& app)
{
    Session& s = app.session;
    int clock = s.race.timing.clock;
    const Rider& r = s.riders[app.viewed_slot];
    // At debug level 2, every 16th race tick, once per tick value.
    if (app.opts.debug_level < 2 || !r.bike || r.driver != DRIVER_PLAYER || clock % 16 != 0 ||
        clock == app.player_course_tick)
        return;
    app.player_course_tick = clock;
    const dReal* p = dBodyGetPosition(r.bike->body[BODY_FRAME]);
    // The bike is built pointing along -z.
    dVector3 forward;
    dBodyVectorToWorld(r.bike->body[BODY_FRAME], 0, 0, -1, forward);
    const GateCourse& c = s.course;
    int next = course_gate_at(&c, r.progress.gates_passed);
    static const float nowhere[3] = {0, 0, 0};
    // Falls back to the origin when the next gate index is out of range.
    const float* g = next >= 0 && size_t(next) < c.gates.size() ? c.gates[size_t(next)].centre : nowhere;
    float aim[2] = {g[0], g[2]};
    // The aim starts at the gate centre and becomes a point on the planned line when the plan has
    // one.
    plan_point_ahead(s, r.progress.gates_passed, p, 25.0, aim);
    log_printf("Course: tick %d at %.1f %.1f forward %.3f %.3f speed %.1f gates %d next %.1f %.1f line %.1f %.1f\n",
               clock, p[0], p[2], forward[0], forward[2], bike_speed_mph(r.bike), r.progress.gates_passed, g[0], g[2],
               aim[0], aim[1]);
}
