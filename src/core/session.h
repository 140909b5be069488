// The race session: the loaded track, the 40 start slots with their bikes,
// the race state and the random numbers shared by set-up, robots and roost.
// session_start tears the previous session down and builds the next one
// from a line-up; simulation_tick advances it by one tick.
#pragma once
#include "core/roster.h"
#include "physics/contact.h"
#include "physics/tangle.h"
#include "race/demo_file.h"
#include "race/hud.h"
#include "race/state_record.h"
#include "race/timing.h"
#include "robots/follower.h"
#include "robots/robot.h"
#include "robots/way_round.h"
#include "sound/engine_sound.h"
#include "track/track.h"

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

struct Audio;
struct Bike;
struct RoostPool;
struct SeriesList;

constexpr int SESSION_MESSAGES_WAITING = 64;

enum RiderDriver {
    DRIVER_PLAYER = 0,    // the local player's controls
    DRIVER_EXTERNAL = 1,  // posed from a demo or the server; bodies disabled
    DRIVER_ROBOT = 2,     // the robot controller
};

// One of the 40 start slots ("Gate 1" .. "Gate 40").
struct Rider {
    Bike* bike = nullptr;                 // none: the slot is empty
    RiderDriver driver = DRIVER_EXTERNAL;
    RaceProgress progress;                // gates passed, gate times, finished
    int roster_index = -1;                // robots: their roster entry
    std::string personality;              // robots: behaviour name
    Follower follower;                    // course followers (headless races)
    LineRider lines;                      // line sampling; robots: the buffer they ride
    RobotState robot;                     // robots: the controller's state
    Vec3 safe_position = {0, 0, 0};       // the frame at the last tick its bike was in one piece
    Vec3 safe_forward = {0, 0, -1};       // and the way it pointed then
    DemoRider look;                       // bike, textures and number, as a demo names them
    EngineSound sound;                    // the engine's voice: none when the slot is empty or audio is off
    int last_server_tick = -1;            // server races: the newest tick the server sent this rider's state for
};

struct RaceState {
    RaceTiming timing;          // clock, start tick, race length, standings
    int fixed_interval = 640;   // 5 s, read by the scene and the robots
    bool time_trial = false;
    bool playback = false;
    bool recording = false;
    bool server_race = false;
    bool server_warmup = false; // server races: we do not ride this race; the others are shown 127 ticks behind
    int robot_skill = 0;        // 0 Novice, 1 Amateur, 2 Expert
    int viewed_slot = 0;
    RosterOrder roster;
    std::string track_name;
    // The time trial's last and best laps for the pit board, fed by the
    // time-trial lap cycle; 0 until a lap is ridden.
    PracticeLaps practice_laps;
    // The points-series event this race is ("" for any other race): the
    // opening title shows it instead of the track's title.
    std::string event_name;
    bool results_written = false;  // "@results.txt" holds this race's final results
};

struct SessionSettings {
    PlayerChoice player;
    std::string track;          // the folder the "Track" menu has chosen
    bool practice = false;      // every robot is "tester"
    bool learn = true;
    int debug_level = 0;
    bool apply_player_setup = true;  // copy the configured setup onto the player's bike
    bool follow_course = false;      // robots ride the track's centre line (headless races)
    std::string robot_bike;          // headless races: every robot rides this bike ("" the roster's)
    int roost_density = 250;         // roost frequency 0..1000
    double erosion = 0;              // "--erode": dirt the roost moves, 0..1
    long long seed = -1;             // generator seed; -1: the clock (0 for a run's first session)
    // Headless series runs: a robot rides the Human gate with the player's
    // bike and number, and the series counts it as the player.
    bool robot_rides_player = false;
};

// What one session_start builds: who stands in the slots and the race's
// rules. Menus, demos, the series, the server and "--warp" fill one each.
struct SessionParams {
    std::array<int, SLOT_COUNT> lineup{};  // a LineupValue per slot; unused in a time trial
    bool time_trial = false;    // one player rider, no line-up; laps restart on backing up
    bool playback = false;      // a demo is watched or raced against: empty slots take its riders
    std::string demo;           // the demo to play; "": the fastest lap in a time trial, else the default demo
    bool record = false;        // the session's demo is written
    std::string record_file;    // where; "": the default demo
    int time_limit = 0;         // ticks; 0: the race goes by laps
    int laps = 3;               // laps of the race, or laps after the time limit (>= 0)
    int skill = 0;              // 0 Novice, 1 Amateur, 2 Expert: which racing lines
    bool server_race = false;   // the race server chose the track and the start tick
    int server_start_tick = -1; // server races: the server's start tick; -1 draws one
    std::string server_track;   // server races: the server's track ("" the menu's)
    int server_place = -1;      // server races: the start place the local rider takes (-1 his slot's)
    PlayerChoice server_rider{"", "", "", "", "", ""};  // server races: the local rider as the server holds him (bike "": as the line-up picks)
    std::string event_name;     // the points-series event this race is; "" for any other race
};

// Buffers the tick reuses so it allocates nothing: they mean nothing
// between ticks.
struct Workers;

struct TickScratch {
    std::vector<int> statue_indices;    // the statues near one bike
    std::vector<StatueTarget> near[SLOT_COUNT];  // what each slot's contact pass sees of them
    ContactBatch contacts[SLOT_COUNT];  // each slot's contact joints until they are made
    std::vector<uint8_t> demo_records;  // one tick of the demo being recorded
};

struct Session {
    SessionSettings settings;
    Track track;                // the loaded track; track.loaded false when none
    Rider riders[SLOT_COUNT];
    Audio* audio = nullptr;     // the riders' engine sounds play here; none: the race is silent
    RaceState race;
    GateCourse course;          // the track's timing and starting gates
    std::mt19937 rng;
    bool have_track = false;    // the last session_start loaded its track
    bool seeded = false;        // a session was started: later ones seed from the clock, the first with 0
    RoostPool* roost = nullptr; // the track's roost particles (owned)
    FollowPath follow_path;     // the track's centre line when robots follow it
    LineTable lines;            // the racing lines of the track and skill in use
    std::string lines_track;    // the track the table was sized for
    int lines_skill = -1;       // the skill whose lines are loaded, -1 none
    int player_slot = -1;       // the slot the Human line-up value filled, -1 none
    // The points series whose pending event this session records (owned
    // by the caller; null when series are not in play).
    SeriesList* series = nullptr;
    Vec3 player_start{0, 0, 0}; // where the player stood at the gate (false starts)
    int local_slot = -1;        // the slot ridden here: the player's, or a headless client's robot; -1 none
    int false_start_hold = 0;   // ticks left of a false-start hold
    // Each pair of slots, lower slot first: bikes pressed together.
    BikeTangle tangles[SLOT_COUNT][SLOT_COUNT];
    WayMap ways;  // the track's objects at bike height, for robots finding a way round
    DemoPlayback playback;      // the demo played (file null when none)
    DemoRecording recording;    // the demo recorded (file null when none)
    StateHistory history[SLOT_COUNT];  // each slot's recent states, stamped with ticks (server races)
    TickScratch scratch;
    // Threads the tick shares its per-rider passes with (not owned); null:
    // the calling thread alone. The race comes out the same either way.
    Workers* workers = nullptr;
    // Progress messages for the loading screen (may be null), each with
    // progress_context. The loading may take seconds: whatever must go on
    // meanwhile (a connection kept alive) is done there too.
    void (*progress)(void* context, const char* message) = nullptr;
    void* progress_context = nullptr;
    // Messages for the player (a false start, a demo saved) for the game's
    // on-screen list, oldest first: each is logged when it arises and waits
    // until the game takes it; at most SESSION_MESSAGES_WAITING wait, the
    // oldest go first.
    std::vector<std::string> messages;
};

// Moves the race messages waiting in s, oldest first, to the end of out.
void session_messages_take(Session* s, std::vector<std::string>* out);

// Builds a session in s, tearing down what s held before (a track of the
// same name is kept). False when the track fails to load; then no riders
// exist.
bool session_start(Session* s, const SessionParams& p);

// A message for the player: logged now, and waiting in s->messages for the
// game's on-screen list.
void session_post(Session* s, const char* message);

// Frees a slot's rider (sound first, then bike); the slot stays as it is
// otherwise.
void session_free_slot(Rider* r);

// Slot j ridden by a demo's rider: his bike and gear made, frozen at the
// slot's start point until a record poses it.
void session_fill_demo_rider(Session* s, int j, const DemoRider& who);

// Time trial: back to the gate two places before the end of the first lap,
// every other rider removed.
void session_restart(Session* s);

// Frees every slot and the track (program shutdown; a test's end).
void session_end(Session* s);

// The slot n, or null when n is not a slot number (0..39).
Rider* race_slot(Session* s, int n);

// What the timing code sees of the session.
TimingView session_timing_view(Session* s);

// Each slot's rider number and bike model name, for the HUD and results.
RiderLabels session_rider_labels(const Session* s);

// Once the race's results are final, writes them to "@results.txt" (once
// per race; a file that cannot be written is skipped).
void session_results_step(Session* s);

// One tick of 1/128 s in the fixed order: contacts, roost, world step,
// per-slot controller, bike step and gate timing, particles, starting
// gates, clock.
void simulation_tick(Session* s);

// Sets the race clock to a tick the race did not run to (a server race
// takes the server's clock): the starting gates stand as they would at it.
void session_set_clock(Session* s, int clock);

// A 64-bit hash of every bike body's position, rotation and velocities:
// two runs of the same session must give the same value.
uint64_t session_state_hash(const Session* s);

// Drops a bike at (x, z) facing yaw: stored ground height under the point,
// raised by 0.25 until it no longer touches the ground.
void session_drop_bike(const HeightField* ground, Bike* b, double x, double z, double yaw);
