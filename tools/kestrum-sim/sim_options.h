// kestrum-sim's command line.
#pragma once
#include <string>

enum SimDriver {
    SIM_DRIVER_FOLLOW = 0,  // course followers along the track's centre line
    SIM_DRIVER_ROBOT = 1,   // the robot controller with the skill's racing lines
};

struct SimOptions {
    std::string track = "oakbasin";
    std::string bike;        // "" : each robot's roster bike
    std::string data;        // data folder; "" : game/ beside the program
    int riders = 8;          // 1..40
    int laps = 3;            // race length, or extra laps after the time limit
    bool laps_given = false;
    int minutes = 0;         // time limit; 0 : race by laps
    int max_seconds = 0;     // simulated-time cap; 0 : derived from the race length
    long long seed = -1;     // -1 : the first session's fixed seed
    SimDriver driver = SIM_DRIVER_FOLLOW;
    int skill = 0;           // 0 novice, 1 amateur, 2 expert
    bool practice = false;   // every robot explores ("tester")
    bool learn = false;      // save the skill's racing lines after the race
    double pace = 40;        // ft/s the course followers never exceed
    double pace_step = 0;    // ft/s less for each later rider, 0..10
    bool json = false;
    bool trace = false;
    int trace_slot = 0;  // the rider --trace follows
    std::string record;  // demo file the race is recorded into, "" none
    std::string play;    // demo file replayed instead of a race, "" none
    bool positions = false;  // every rider's place each whole second, as --play prints it
    bool sound = false;        // every engine synthesised, heard from behind the traced rider
    std::string record_audio;  // "": no recording; else the mixed sound goes here (implies sound)
    std::string series;  // "--series": run this points series ("" : one race)
    int events = 0;      // "--events": how many of the series' events; 0 : all that remain
    // --connect: each rider a client of this race server ("" : a local race).
    std::string connect;
    std::string password;
    double fake_lag_ms = 0;  // each client's received datagrams wait this long
    int fake_loss = 0;       // and this many in a hundred are dropped
    double time_scale = 1;   // the race's clock runs this many times real time (tests)
    int threads = 0;     // "--threads": threads the physics may use, 1..64; 0 : one a core
    bool bench = false;  // "--bench": the timing figures of 1, 10 and 40 riders, one a line
};

// The course follower's top speed for rider i (0 first), never below 10 ft/s.
inline double sim_pace_of(const SimOptions& o, int i)
{
    double pace = o.pace - o.pace_step * i;
    return pace < 10 ? 10 : pace;
}

// Reads argv into *o. False, with a message on standard error, for an
// unknown option or a value out of range.
bool sim_options_parse(int argc, char** argv, SimOptions* o);

// The usage text on standard error.
void sim_usage();
