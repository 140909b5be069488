// The loaded track and the catalogue of tracks found in the data folders.
// A track is a folder holding at least "terrain.hf" (or "terrain.hf.gz");
// loading reads its files in a fixed order and fingerprints the ones that
// decide how a race runs, so that two machines can tell whether they hold
// the same track.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "race/timing.h"
#include "track/scenery.h"
#include "track/terrain.h"

// Roost particles take the first billboard slots of every track.
constexpr int TRACK_PARTICLE_SLOTS = 2000;

// Every track found at start-up, sorted by title; names[i] and titles[i]
// describe one track.
struct TrackCatalogue {
    std::vector<std::string> names;    // folder names ("oakbasin")
    std::vector<std::string> titles;   // first line of "desc", else the name
};
extern TrackCatalogue track_catalogue;

struct Track {
    std::string name;                  // folder of the loaded track; empty = none
    std::string title;
    bool loaded = false;
    unsigned loads = 0;                // successful loads into this record so far
    HeightField hf;
    // The timing and starting gates as read from "timing_gates"; a session
    // copies them for its race. Each starting gate's object is a statue
    // (before the track's own), standing.
    GateCourse course;
    std::vector<Billboard> billboards;
    std::vector<Statue> statues;
    std::vector<int> statue_buckets[STATUE_BUCKETS][STATUE_BUCKETS];
    std::vector<Flagger> flaggers;
    StartAnimation start_animation;
    LapBoard lap_board;
    Lighting lighting;
    int first_track_billboard = 0;     // after the particles and flaggers
    int first_track_statue = 0;        // after the starting gates
    int map_texture = 0;               // "map.png", set by the renderer after load (0 none or headless)
    uint8_t hash[20] = {0};
};

// Finds every track in the data search path and fills c, sorted by title.
// False when there is none: the caller prints "No tracks found" to standard
// error and exits with status 1. At debug level 1 each entry is logged.
bool track_catalogue_build(TrackCatalogue* c = &track_catalogue);
// Index of a folder name in the catalogue, or -1.
int track_find(const char* name, const TrackCatalogue* c = &track_catalogue);
// The track the menu's choice starts at: the one named by "--track" (null
// when not given), else "oakbasin"; a name not in the catalogue leaves the
// default choice, 0.
int track_start_choice(const char* wanted, const TrackCatalogue* c = &track_catalogue);
// Orders names and titles together by case-folded title (exchange sort:
// equal titles keep their order).
void track_catalogue_sort(TrackCatalogue* c);

// Loads the track named t->name (set by the caller; t must be empty, see
// track_free). On failure the name and title are cleared and false is
// returned after the reason was reported.
bool track_load(Track* t);
// Releases everything the track holds; safe when nothing is loaded.
void track_free(Track* t);
// Makes the named track the loaded one for a session. Offline, a track of
// the same name stays as it is (ground changes included); online it stays
// only when its ground was never dug, and is frozen afterwards.
bool track_use(Track* t, const char* name, bool online);
// Whether track_use with these arguments would load the track (so the
// caller can say "Loading track..." first).
bool track_use_loads(const Track* t, const char* name, bool online);
// Turns each starting gate's object to its base orientation tilted by the
// gate's raise factor about the object's x axis (standing at 1).
void starting_gates_pose(Track* t, const GateCourse* course);

// Hex form of a track hash (40 characters).
std::string track_hash_hex(const uint8_t hash[20]);
