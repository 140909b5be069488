// The start-up, frame and shutdown steps that reach into other subsystems.
#include "core/app/app_scene.h"
#include "core/app/app_state.h"
#include "core/demo_session.h"

#include "core/roster.h"
#include "core/screenshot.h"
#include "core/series_run.h"
#include "core/session.h"
#include "core/workers.h"
#include "files/config.h"
#include "files/data_check.h"
#include "files/image.h"
#include "files/model_file.h"
#include "files/stream.h"
#include "physics/bike.h"
#include "platform/events.h"
#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "render/gl_caps.h"
#include "render/terrain_render.h"
#include "render/text.h"
#include "render/texture.h"
#include "render/texture_hud.h"
#include "track/track.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Collects each choice's label in catalogue order; an empty catalogue gives an empty list.
std::vector<std::string> labels_of(const std::vector<GearChoice>& choices)
{
    std::vector<std::string> labels;
    for (const GearChoice& c : choices)
        labels.push_back(c.label);
    return labels;
}

// Builds the graphics labels for one bike from the data file names that carry that bike's prefix.
// It is handed to the config as a callback, so the list is built per bike when asked for.
std::vector<std::string> bike_graphics_labels(const char* bike)
{
    return labels_of(gear_catalogue_build(data_file_names(), bike_graphics_prefix(bike).c_str()));
}

// Entry 0 "Default Fullscreen", 1 "Windowed", then every display mode of
// the first mode's colour depth.
std::vector<std::string> video_mode_labels()
{
    // The first two entries are fixed, so a saved "video_mode" index of 1 means windowed and 2 on
    // up names a display mode. app_apply_command_line parses those entries back into a size.
    std::vector<std::string> labels = {"Default Fullscreen", "Windowed"};
    const DisplayMode* modes = display_modes();
    // The mode list ends at an entry with zero width. A null or empty list leaves only the two
    // fixed entries.
    if (modes && modes[0].width) {
        // Only modes of the first mode's depth are listed. For example, 1920x1080 at 32, 1280x720
        // at 32, 1920x1080 at 16, then 0 gives "1920x1080" and "1280x720" after the two fixed
        // entries.
        int depth = modes[0].depth;
        for (const DisplayMode* m = modes; m->width; m++) {
            if (m->depth != depth)
                continue;
            char label[32];
            std::snprintf(label, sizeof label, "%dx%d", m->width, m->height);
            labels.push_back(label);
        }
    }
    return labels;
}

// Set by app_start_first_session and cleared in app_end_session. While it is null, show_loading
// only keeps the network alive.
Window* loading_window = nullptr;

// Session and track set-up show their progress full-screen while a window
// can show it.
void show_loading(void* context, const char* message)
{
    // The context is the App given as the session's progress_context. The keep-alive runs on every
    // progress report, before the window check, so it also runs when nothing can be drawn.
    if (context)
        app_net_keep_alive(*static_cast<App*>(context));
    if (!loading_window)
        return;
    int width, height;
    // When frame_begin fails nothing is drawn, but the window's events are still pumped below.
    if (frame_begin(loading_window, &width, &height)) {
        glViewport(0, 0, width, height);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        loading_screen_draw(width, height, message);
        frame_end(loading_window);
    }
    event_pump(loading_window);
}

// Compares the choice's label with exactly "Yes" (case-sensitive); any other label counts as no.
bool choice_is_yes(const char* key)
{
    return std::strcmp(config_choice_label(key), "Yes") == 0;
}

}  // namespace

bool app_data_check()
{
    return data_folder_check();
}

void app_load_settings(App& app)
{
    // Catalogue-fed choices must know their labels before the file is read,
    // or a saved texture or mode name would be dropped.
    const std::vector<std::string>& names = data_file_names();
    config_set_choice_labels("rider_texture", labels_of(gear_catalogue_build(names, "rider_body-")));
    config_set_choice_labels("head_texture", labels_of(gear_catalogue_build(names, "rider_head-")));
    config_set_choice_labels("wheel_texture", labels_of(gear_catalogue_build(names, "wheels-")));
    // Bike graphics labels depend on the bike, so the config gets a function to call rather than
    // one fixed list.
    config_set_bike_graphics_source(bike_graphics_labels);
    // Kept in the App so app_apply_command_line can turn the chosen index back into a width and
    // height.
    app.video_modes = video_mode_labels();
    config_set_choice_labels("video_mode", app.video_modes);

    // config_found records whether a settings file was read; defaults stand otherwise.
    app.config_found = config_load();
    // Derived after config_load so the render settings copied below reflect the loaded file.
    render_settings_derive();
    bindings_from_config(app.bindings);

    const RenderSettings& rs = render_settings();
    GameOptions& o = app.opts;
    o.texture_detail = rs.model_texture_detail;
    o.ground_texture_detail = rs.ground_texture_detail;
    o.roost_frequency = rs.roost_frequency;
    o.terrain_detail = float(rs.terrain_detail);
    o.lod_scale = float(rs.lod_scale);
    o.lod_bias = float(rs.lod_bias);
    // These are the configured sizes; app_apply_command_line later writes --width/--height back
    // over them.
    o.width = config_int("xres");
    o.height = config_int("yres");
    o.draw_fps = config_int("draw_fps");
    o.draw_time = config_int("draw_time");
    o.draw_ping = config_int("draw_ping");
}

// Needs app_load_settings first: app.video_modes must be filled for the mode index to be parsed.
void app_apply_command_line(App& app)
{
    const GameOptions& o = app.opts;
    // Command-line sizes go into the config itself, so the windowed size read below and any later
    // save see them.
    if (o.width_given)
        config_set_int("xres", o.width);
    if (o.height_given)
        config_set_int("yres", o.height);
    // The window: windowed at the configured size, otherwise full screen
    // at the chosen mode ("Default Fullscreen": the desktop size).
    int mode = config_choice("video_mode");
    if (mode == 1) {
        app.fullscreen = false;
        app.window_width = config_int("xres");
        app.window_height = config_int("yres");
    } else {
        app.fullscreen = true;
        app.window_width = 0;
        app.window_height = 0;
        // Mode 0, or an index past the list, leaves 0x0 (the desktop size). For example, with the
        // list "Default Fullscreen", "Windowed", "1920x1080", mode 2 gives 1920 by 1080.
        if (mode >= 2 && size_t(mode) < app.video_modes.size())
            std::sscanf(app.video_modes[size_t(mode)].c_str(), "%dx%d", &app.window_width, &app.window_height);
    }
    texture_set_detail(o.texture_detail);
    texture_set_debug(o.debug_level);
    // Which distance variant of a model is drawn: from the model detail
    // slider, or --lod-scale / --lod-bias.
    lod_settings_set(o.lod_scale, o.lod_bias);
}

bool app_select_start_track(App& app)
{
    terrain_settings.debug_level = app.opts.debug_level;
    // Returns false when the catalogue finds no track; the session's track is then left unset.
    if (!track_catalogue_build(&track_catalogue)) {
        std::fputs("No tracks found\n", stderr);
        return false;
    }
    // 10. The demo catalogue, for the demo menu.
    app.demos = demo_catalogue();
    if (app.opts.debug_level >= 1)
        for (const DemoEntry& d : app.demos)
            log_printf("%s -> %s\n", d.path.c_str(), d.label.c_str());
    // 11. The points series over the catalogue's tracks.
    series_list_load(&app.series, data_file_names(), track_catalogue.names, app.opts.debug_level);
    // What could not be read is shown with the first race's messages.
    for (const std::string& m : data_paths_problems())
        track_message("%s", m.c_str());
    for (const std::string& m : app.series.problems)
        track_message("%s", m.c_str());
    // An empty --track passes null to track_start_choice. The index it returns is used directly
    // into the catalogue's names.
    int choice = track_start_choice(app.opts.track.empty() ? nullptr : app.opts.track.c_str(), &track_catalogue);
    app.session.settings.track = track_catalogue.names[size_t(choice)];
    return true;
}

void app_start_graphics(App& app)
{
    // Capabilities are queried before the config's ground_mipmaps, use_fbo and use_shader choices
    // are applied to them.
    gl_caps_query();
    gl_caps_apply_settings(choice_is_yes("ground_mipmaps"), choice_is_yes("use_fbo"), choice_is_yes("use_shader"));
    font_load_all();
    hud_images_load();
    terrain_render_set_vertex_arrays(!app.opts.no_vertex_arrays);
    terrain_render_set_min_texture_level(app.opts.ground_texture_detail);
    // The ground textures' size and whether they are drawn through a
    // framebuffer object, for the tracks loaded from now on.
    TerrainRenderSettings terrain;
    terrain.framebuffer_objects = gl_caps.framebuffer_object;
    terrain.ground_texture_setting = config_choice("ground_texture_dim");
    // The scene is created last, after fonts, HUD images and terrain render settings are in place.
    app.scene = app_scene_create(terrain);
}

void app_start_first_session(App& app)
{
    // If the physics world cannot start, nothing else is set up: there are no workers, no loading
    // window and no session.
    if (!physics_world_init())
        return;
    // The tick's per-rider passes run on every core.
    int cores = int(std::thread::hardware_concurrency());
    // hardware_concurrency may report 0 when unknown, so at least one worker is started.
    app.workers = workers_start(cores > 0 ? cores : 1);
    Session& s = app.session;
    s.workers = app.workers;
    SessionSettings& st = s.settings;
    st.practice = app.opts.practice;
    st.learn = app.opts.learn;
    st.debug_level = app.opts.debug_level;
    st.roost_density = app.opts.roost_frequency;
    st.erosion = app.opts.erosion;
    // From here session and track loading redraw the loading screen in the app's window, passing
    // the App back as context.
    loading_window = app.window;
    s.progress = show_loading;
    s.progress_context = &app;
    s.series = &app.series;
    // A demo named on the command line plays on its own track; otherwise
    // one robot rides the start track behind the main menu.
    app.lineup.fill(LINEUP_EMPTY);
    if (!app.opts.file.empty()) {
        DemoPlayback demo;
        // If the demo cannot be opened, the track stays the start track chosen in
        // app_select_start_track, while playback is still requested below.
        if (demo_playback_open(&demo, app.opts.file.c_str()))
            st.track = demo.header.track;
    } else {
        app.lineup[0] = LINEUP_ROBOT;
    }
    SessionParams p;
    p.lineup = app.lineup;
    p.playback = !app.opts.file.empty();
    p.demo = app.opts.file;
    p.laps = 1000;
    p.skill = config_choice("skill");
    // A session starts only when a track name is set. The free camera is placed either way; it
    // stays where it is if the viewed rider has no bike.
    if (!st.track.empty())
        app_start_session(app, p);
    app_place_free_camera(app);
}

bool app_start_session(App& app, const SessionParams& p)
{
    Session& s = app.session;
    // The player is read from the config on every start, so menu changes take effect in the next
    // session.
    s.settings.player = player_choice_from_config(data_file_names());
    bool ok = session_start(&s, p);
    // The scene is told even when session_start fails, and the viewed slot is taken from the
    // session's race.
    app_scene_session_started(app.scene, s, &app.messages, app.clock.real_clock);
    app.viewed_slot = s.race.viewed_slot;
    return ok;
}

void app_settle_view(App& app)
{
    Session& s = app.session;
    const Rider& viewed = s.riders[app.viewed_slot];
    // Three facts drive the view: whether a track is loaded, whether the viewed rider has a bike,
    // and whether that bike is the player's.
    ViewFacts facts{s.have_track, viewed.bike != nullptr, viewed.bike && viewed.driver == DRIVER_PLAYER};
    app.view = view_settle(app.view, facts);
    // Scene messages are moved into the log first, then the session's race messages, each stamped
    // with the real clock.
    app_scene_take_messages(&app.messages, app.clock.real_clock);
    std::vector<std::string> race_messages;
    session_messages_take(&s, &race_messages);
    for (const std::string& m : race_messages)
        message_log_show(&app.messages, app.clock.real_clock, m.c_str());
}

void app_draw_view(App& app, int width, int height)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The title view, or a track with no height data yet, shows the loading screen with an empty
    // message instead of the scene.
    if (app.view == VIEW_TITLE || app.session.track.hf.heights.empty()) {
        loading_screen_draw(width, height, "");
        return;
    }
    Camera c = app_view_camera(app);
    SceneView view;
    view.width = width;
    view.height = height;
    view.first_person = app.view == VIEW_RIDER;
    view.viewed_slot = app.viewed_slot;
    view.position = c.position;
    view.forward = c.forward;
    view.up = c.up;
    view.connected = app.connected;
    view.debug_level = app.opts.debug_level;
    app_scene_draw(app.scene, app.session, view);
}

namespace {

// Converts a point given in the body's own frame into world coordinates through ODE.
Vec3 body_point(const Bike* b, int body, Vec3 local)
{
    dVector3 out;
    dBodyGetRelPointPos(b->body[body], local.x, local.y, local.z, out);
    return vec3(out[0], out[1], out[2]);
}

// Aims the chase camera at the configured chase_center offset, taken in the bike frame's
// coordinates.
Vec3 chase_target(const App& app, const Bike* b)
{
    const float* c = app.opts.chase_center;
    return body_point(b, BODY_FRAME, vec3(c[0], c[1], c[2]));
}

}  // namespace

// A player's chase camera uses the frame's forward direction (its local -Z turned into world
// space) and its velocity. Other riders' chase views orbit the target. Every other case, including
// chase of a rider with no bike, uses the free camera.
Camera app_view_camera(App& app)
{
    Session& s = app.session;
    const Rider& r = s.riders[app.viewed_slot];
    const HeightField* hf = &s.track.hf;
    if (app.view == VIEW_CHASE && r.bike) {
        Vec3 target = chase_target(app, r.bike);
        if (r.driver == DRIVER_PLAYER) {
            dVector3 f;
            dBodyVectorToWorld(r.bike->body[BODY_FRAME], 0, 0, -1, f);
            const dReal* v = dBodyGetLinearVel(r.bike->body[BODY_FRAME]);
            return chase_camera_player(hf, target, vec3(f[0], f[1], f[2]), vec3(v[0], v[1], v[2]),
                                       choice_is_yes("rigid_camera"));
        }
        return chase_camera_orbit(hf, target, app.orbit);
    }
    return free_camera_view(app.free_camera);
}

SessionParams app_race_params(const App& app)
{
    SessionParams p;
    p.lineup = app.lineup;
    p.record = choice_is_yes("record");
    // Sliders are truncated to whole numbers; for example, 5 minutes gives 5*60*TICKS_PER_SECOND
    // ticks.
    p.time_limit = int(config_slider("minutes")) * 60 * TICKS_PER_SECOND;
    p.laps = int(config_slider("laps"));
    p.skill = config_choice("skill");
    return p;
}

void app_warp_next_race(App& app)
{
    Session& s = app.session;
    const RaceTiming& t = s.race.timing;
    // Nothing happens until a track is loaded, someone is in the standings, and the leader has
    // completed the race's lap count.
    if (!s.have_track || t.standings_count == 0)
        return;
    const Rider& leader = s.riders[t.standings[0].slot];
    if (laps_completed(&s.course, &leader.progress) < t.total_laps)
        return;
    // Rotating through reverse iterators shifts the lineup right by one: [A,B,C,D] becomes
    // [D,A,B,C], so the last slot starts first.
    std::rotate(app.lineup.rbegin(), app.lineup.rbegin() + 1, app.lineup.rend());
    app_start_session(app, app_race_params(app));
}

void app_view_neighbour(App& app, int step)
{
    Session& s = app.session;
    const Rider& viewed = s.riders[app.viewed_slot];
    // A player riding their own bike cannot switch view unless "spy" is set.
    if (viewed.bike && viewed.driver == DRIVER_PLAYER && !config_int("spy"))
        return;
    const RaceTiming& t = s.race.timing;
    for (int i = 0; i < t.standings_count; i++) {
        if (t.standings[i].slot != app.viewed_slot)
            continue;
        // Moves by step places in the standings, clamped to the ends. For example, with 4 riders,
        // the viewed rider at index 3 and step +1, the view stays at index 3. A viewed slot
        // missing from the standings changes nothing.
        int k = clampi(i + step, 0, t.standings_count - 1);
        app.viewed_slot = t.standings[k].slot;
        s.race.viewed_slot = app.viewed_slot;
        return;
    }
}

void app_place_free_camera(App& app)
{
    const Rider& r = app.session.riders[app.viewed_slot];
    if (!r.bike)
        return;
    const dReal* p = dBodyGetPosition(r.bike->body[BODY_FRAME]);
    // Puts the free camera 5 units above the viewed bike's frame; a rider with no bike leaves it
    // where it was.
    app.free_camera.position = vec3(p[0], p[1] + 5, p[2]);
}

void app_apply_controls(App& app)
{
    Rider& r = app.session.riders[app.viewed_slot];
    const float* ch = app.channels.value;
    // When the viewed rider is not the player's own bike, the controls move the camera instead of
    // a bike.
    if (!r.bike || r.driver != DRIVER_PLAYER) {
        // Chase and free views of other riders: the controls fly the camera.
        if (app.view == VIEW_CHASE) {
            chase_orbit_step(&app.orbit, ch[CHANNEL_STEER], ch[CHANNEL_THROTTLE], ch[CHANNEL_FRONT_BRAKE],
                             ch[CHANNEL_SHIFT]);
        } else if (app.view == VIEW_FREE) {
            // Holding dab past 0.125 follows the bike, aiming one tick ahead: position plus
            // velocity times TICK_SECONDS.
            bool follow = ch[CHANNEL_DAB] > 0.125 && r.bike;
            Vec3 target{0, 0, 0};
            if (follow) {
                const dReal* p = dBodyGetPosition(r.bike->body[BODY_FRAME]);
                const dReal* v = dBodyGetLinearVel(r.bike->body[BODY_FRAME]);
                target = vec3(p[0] + v[0] * TICK_SECONDS, p[1] + v[1] * TICK_SECONDS, p[2] + v[2] * TICK_SECONDS);
            }
            free_camera_step(&app.free_camera, &app.session.track.hf, ch[CHANNEL_STEER], ch[CHANNEL_SHIFT],
                             ch[CHANNEL_THROTTLE], ch[CHANNEL_FRONT_BRAKE], follow, target);
        }
        return;
    }
    const float* c = ch;
    Bike* b = r.bike;
    double steer = c[CHANNEL_STEER];
    if (choice_is_yes("reverse_steering"))
        steer = -steer;
    bike_set_steer(b, steer);
    bike_set_throttle(b, c[CHANNEL_THROTTLE]);
    bike_set_front_brake(b, c[CHANNEL_FRONT_BRAKE]);
    bike_set_rear_brake(b, c[CHANNEL_REAR_BRAKE]);
    bike_request_shift(b, bike_shift_request_from_axis(c[CHANNEL_SHIFT]));
    // The clutch moves toward the channel's value from its current engagement, not straight to it.
    bike_set_clutch(b, clutch_engagement_step(bike_clutch(b), c[CHANNEL_CLUTCH]));
    // The sticky dab state lives in the App, so it carries over from frame to frame.
    bike_set_sit_dab(b, sticky_dab_step(&app.sticky_dab, c[CHANNEL_DAB], choice_is_yes("sticky_dab")));
    bike_set_back_up(b, c[CHANNEL_BACK_UP]);
    bike_set_lean(b, c[CHANNEL_LEAN]);
    // Backing up voids a time trial's attempt: the bike is put back before
    // the lap line (held, it stays there until let go).
    if (app.session.race.time_trial && c[CHANNEL_BACK_UP] > 0.5 && choice_is_yes("time_trial_abort"))
        session_restart(&app.session);
}

bool app_viewing_player(App& app)
{
    const Rider& r = app.session.riders[app.viewed_slot];
    return r.bike && r.driver == DRIVER_PLAYER;
}

void app_demo_seek(App& app, int seconds)
{
    demo_seek(&app.session, seconds, app.opts.accurate_skip);
}

void app_simulation_tick(App& app)
{
    simulation_tick(&app.session);
}

void app_screenshot_save(App& app, int width, int height)
{
    // The screenshot folder is scanned only while the number is 0, that is, before the first save
    // in a run. After that the number just counts up.
    if (app.next_screenshot == 0)
        app.next_screenshot = screenshot_next_number(screenshot_folder_names(user_folder()));
    // Three bytes per pixel, matching GL_RGB with GL_UNSIGNED_BYTE.
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    char name[64];
    // For example, 7 gives "@screenshot007.png"; numbers past 999 simply take more digits.
    std::snprintf(name, sizeof name, "@screenshot%03u.png", app.next_screenshot);
    std::string error;
    if (image_write_png_rgb(name, rgb.data(), width, height, &error))
        message_log_add(&app.messages, app.clock.real_clock, "Saved \"screenshot%03u.png\"", app.next_screenshot);
    else
        message_log_add(&app.messages, app.clock.real_clock, "Can't save \"screenshot%03u.png\": %s",
                        app.next_screenshot, error.c_str());
    // The number advances even when the save failed, so the next attempt uses a new name.
    app.next_screenshot++;
}

void app_end_session(App& app)
{
    // A series event still running counts with the standings it ends with.
    series_result_record(&app.session);
    // Progress reporting is cut off first so nothing tries to draw a loading screen during
    // teardown.
    loading_window = nullptr;
    app.session.progress = nullptr;
    app.session.progress_context = nullptr;
    // The scene goes before session_end. Workers are stopped only after the session stops pointing
    // at them, and the physics world closes last, reversing app_start_first_session.
    app_scene_destroy(app.scene);
    app.scene = nullptr;
    session_end(&app.session);
    app.session.workers = nullptr;
    workers_stop(app.workers);
    app.workers = nullptr;
    physics_world_close();
}

void app_end_graphics(App& app)
{
    font_release_all();
    texture_release_all();
    gl_programs_release();
    (void)app;
}

void app_save_settings(App& app)
{
    // Bindings are copied into the config before config_save, so the saved file includes them.
    bindings_to_config(app.bindings);
    server_history_save(&app.menu.server_history);
    // The window is gone by now, so a failure gets a box of its own; the
    // settings file from before stays as it was.
    std::string error;
    if (!config_save(&error)) {
        log_printf("Can't save \"config\": %s\n", error.c_str());
        message_box("Problem saving settings", "Can't save \"config\": %s\nThe settings saved before are kept.\n",
                    error.c_str());
    }
}
