// The main loop's state and the steps of start-up, frame and shutdown that
// reach into the other subsystems. app.cpp runs the order; app_steps.cpp
// holds the steps.
#pragma once
#include "core/binding_capture.h"
#include "core/bindings.h"
#include "core/cameras.h"
#include "core/cmdline.h"
#include "core/frame_clock.h"
#include "core/message_log.h"
#include "core/session.h"
#include "core/view_mode.h"
#include "net/client.h"
#include "physics/bike.h"
#include "race/hud.h"
#include "race/series.h"
#include "ui/chat.h"
#include "ui/menu.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

struct AppScene;
struct Audio;
struct AxisHandle;
struct Window;

struct App {
    GameOptions opts;
    Session session;             // the race session the frame loop runs
    Workers* workers = nullptr;  // the threads the session's ticks share out (owned); null: one
    MessageLog messages;
    FrameClock clock;
    FrameRules rules;
    double frame_now = 0;        // wall time at the end of this frame's timing step
    ViewMode view = VIEW_TITLE;
    bool paused = false;
    bool quit = false;
    bool connected = false;      // net has a socket (kept by the connection step)
    NetClient net;               // the race-server connection; off when not connected
    int viewed_slot = 0;
    Window* window = nullptr;
    Audio* audio = nullptr;
    std::FILE* audio_recording = nullptr;  // "--record-audio": mixed blocks go here
    int window_width = 640, window_height = 480;
    bool fullscreen = false;
    Binding bindings[BIND_COUNT];
    BindingCapture capture;              // "Customize Controls" watching for a new key or axis
    ControlChannels channels{};
    Menu menu;
    SeriesList series;                   // the points series (the session records into it)
    ChatLine chat;                       // the chat line's field, history and scroll
    bool drag = false;                   // "cursor-left" held: pointer motion drags in the menu
    AxisHandle* cursor_x = nullptr;      // the pointer's axes ("cursor-x", "cursor-y")
    AxisHandle* cursor_y = nullptr;
    bool config_found = false;           // the configuration file was read at start-up
    int player_log_second = -1;          // "--debug": the last race second the player's progress was logged
    int player_course_tick = -1;  // the clock of the last "Course:" line of --super-debug
    std::vector<std::string> video_modes;
    std::array<int, SLOT_COUNT> lineup{};  // the line-up of the running session
    std::vector<DemoEntry> demos;          // the demo catalogue found at start-up
    StickyDab sticky_dab{};
    ChaseOrbit orbit;
    FreeCamera free_camera;
    FpsCounter fps;              // frames drawn per second, for the HUD
    PingInfo ping;               // the connection as the HUD's "Ping" line shows it
    bool screenshot_requested = false;
    unsigned next_screenshot = 0;  // 0 until the first screenshot of the run
    AppScene* scene = nullptr;     // the renderer's side of the session (app_scene.h); owned
};

// True when a search folder holds our game data.
bool app_data_check();

// Configuration, the derived rendering defaults and the window size; before
// the command line is scanned.
void app_load_settings(App& app);

// After the command line: window size and mode, texture detail.
void app_apply_command_line(App& app);

// GL capabilities and shader programs, fonts and the HUD images.
void app_start_graphics(App& app);

// Releases what app_start_graphics made, while the context still exists.
void app_end_graphics(App& app);

// Track catalogue and the start track. False ends the program with status
// 1 (no tracks at all).
bool app_select_start_track(App& app);

// Physics world and the first race session behind the main menu.
void app_start_first_session(App& app);

// Starts a race session with the player's bike, number and gear as the
// configuration holds them now; the view follows the session's viewed
// slot. False when the track fails to load.
bool app_start_session(App& app, const SessionParams& p);
// A race of the "New Race" settings (recording, minutes, laps, robot skill)
// with the app's line-up.
SessionParams app_race_params(const App& app);

// The frame's first step: settles the view mode from the world.
void app_settle_view(App& app);

// Draws the current view into the window.
void app_draw_view(App& app, int width, int height);

// The camera of the chase and free views for this frame.
Camera app_view_camera(App& app);

// Where the engines are heard from this frame: the rider's body in rider
// view, else the chase or free camera, moving as it moves.
SoundListener app_sound_listener(App& app);

// The frame's sound step: every rider with a voice gets its engine sound
// updated, at the master volume the view, the pause, the menu and the
// configured "Volume" give.
void app_sound_update(App& app);

// "--warp": once the leader has run the session's laps, the line-up moves
// on by one gate and the next race starts.
void app_warp_next_race(App& app);

// Views the rider one place ahead (-1) or behind (+1) in the standings;
// refused while the player rides the viewed bike unless spying is allowed.
void app_view_neighbour(App& app, int step);

// Puts the free camera 5 ft above the viewed rider.
void app_place_free_camera(App& app);

// Passes the channels to the player's bike or the camera.
void app_apply_controls(App& app);

// True when the viewed rider is ridden by the local player.
bool app_viewing_player(App& app);

// Playback seeking by whole seconds (Rewind, Skip): moves nothing until
// demos can be played.
void app_demo_seek(App& app, int seconds);

// One simulation tick of the race session.
void app_simulation_tick(App& app);

// Saves the window as the next "@screenshot%03d.png".
void app_screenshot_save(App& app, int width, int height);

// Tears the session and the physics world down.
void app_end_session(App& app);

// Writes the configuration.
void app_save_settings(App& app);

// The menu keys, the pointer axes, the track choice and the first screen.
void app_menu_start(App& app);

// Opens the chat line (the "Chat" binding outside the editor); by_key
// when a keyboard key did it.
void app_chat_open(App& app, bool by_key);

// One key, button or character for the shown chat line: its commands act
// on the running game.
void app_chat_input(App& app, int code);

// True while the local race stands still: a menu over the player's own
// rider, or the chat line over any race that is not a server's.
bool app_race_held(App& app);

// Carries out what a menu input asked for.
void app_menu_action(App& app, MenuAction action);

// The frame's menu cursor step: a moved pointer drags (button held) or
// hovers over the shown screen.
void app_menu_pointer(App& app);

// Releases the pointer axes and any running capture (shutdown).
void app_menu_end(App& app);

// On a first run (no configuration file) with a game pad connected, the
// pad's natural layout replaces the keys it stands for.
void app_bind_first_pad(App& app);

// Devices plugged in or pulled out since the last frame: one message line each.
void app_device_messages(App& app);

// Connects to a race server ("HOST[:PORT]", a "kestrum:" prefix dropped)
// with the player's rider as the configuration holds him.
void app_net_connect(App& app, const std::string& target);

// Leaves the server at once (one disconnect, "Disconnecting"): before an
// offline race, a time trial, a series event or a demo, and at shutdown.
void app_net_leave(App& app);

// The player changed his name, number, bike or gear: a racing connection
// tells the server.
void app_net_rider_info_changed(App& app);

// The connection step of a tick, before the simulation tick: the server's
// datagrams, the repeats and the rider's state; a race the server set up
// gets its scene. False while connected and the server has not yet given
// the race a tick (the simulation then waits).
bool app_net_pass(App& app);

// The frame's advance factor that makes the local clock follow the
// server's (1 when not connected).
double app_net_clock_factor(const App& app);

// Connected and racing without a place in the race: the warm-up.
bool app_net_warmup(const App& app);

// While a session loads: the connection says it is still there.
void app_net_keep_alive(App& app);

// "--debug": once a race second, how far the player's bike is from its gate.
void app_log_player_progress(App& app);

// "--super-debug": every 16 ticks, where the player's bike is, which way
// it points, its speed and the next gate it must ride through.
void app_log_player_course(App& app);
