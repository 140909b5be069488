// The race HUD on the screen: the viewed rider's instruments (tachometer
// with gear, pit board, lean indicator, the lapping box) and the overlay
// (track map, opening title, timing board, statistics and message lines).
// Every string and number comes ready in a HudFrame (race/hud.h computes
// them); this draws them with the text renderer and the start-up pictures.
#pragma once
#include "race/hud.h"

#include <string>
#include <vector>

// The viewed rider's instruments.
struct HudInstruments {
    bool shown = false;          // the viewed slot holds a rider
    double rpm = 0;              // engine speed for the needle
    int gear = 0;                // 0 = first: the shifter atlas cell
    PitBoard pit_board;
    std::string lapping;         // " %s " per rider about to lap him; "" hides the box
    bool lean_indicator = false; // the "Lean Indicator" option
    double roll = 0;             // the frame's roll, radians, positive leaning left
    double lean = 0;             // the rider's fore-aft lean input, -1 forward .. 1 back
};

// The race overlay.
struct HudOverlay {
    unsigned map_texture = 0;        // the track's "map.png"; 0: no map
    std::vector<MapDot> dots;
    bool heading_shown = false;      // the viewed rider's marker points along heading
    float heading_x = 0, heading_z = 0;  // the viewed bike's forward, world x and z
    OpeningTitle title;
    TimingBoard board;
    std::vector<std::string> stats;     // statistics lines, top first
    std::vector<std::string> messages;  // newest message lines, oldest first
};

struct HudFrame {
    HudInstruments instruments;
    HudOverlay overlay;
};

// Draws the instruments (rider and chase views) over the finished scene,
// in a window of this size. Sets its own projection.
void hud_draw_instruments(const HudInstruments& instruments, int width, int height);

// Draws the overlay over the scene and the instruments.
void hud_draw_overlay(const HudOverlay& overlay, int width, int height);

// Where the tachometer's dial lies in window pixels (bottom-left origin):
// its centre and its radius. Tests read the needle from the pixels.
void hud_tach_placement(int width, int height, float* centre_x, float* centre_y, float* radius);
