// The race HUD of a game frame: what the session and the frame loop hold,
// turned into the HUD's strings and numbers and drawn over the scene.
#pragma once
#include "render/hud_draw.h"

#include <string>

struct App;
struct MessageLog;
struct Session;

// What the frame loop adds to the session's race for the HUD.
struct HudSources {
    int viewed_slot = 0;
    bool lean_indicator = false;          // the "Lean Indicator" option
    StatsOptions stats;                   // which statistics lines are asked for
    int fps = 0;                          // frames drawn in the last second
    PingInfo ping;                        // filled by the connection step when connected
    const MessageLog* messages = nullptr; // the newest visible lines are shown
};

// The HUD of the session as it stands, seen from the viewed slot.
HudFrame hud_frame_build(Session& s, const HudSources& sources);

// Counts the frame and draws the HUD for the app's view: the instruments in
// rider and chase view, the overlay in every race view.
void app_hud_draw(App& app, int width, int height);
