// Where menus sit in the window: the largest 4:3 area centred in it,
// divided into text lines (32 for the menu screens, 25 for full-screen
// notices). Positions are in text units from the area's top-left corner,
// measured down; window pixels are measured down from the top too.
#pragma once

constexpr int MENU_LINES = 32;
constexpr int NOTICE_LINES = 25;

struct MenuGeometry {
    float left = 0, top = 0;  // the area's top-left corner in window pixels
    float unit = 1;           // pixels per text unit (the area's height / lines)
    float width_units = 0;    // the area's width in text units (4/3 of the lines)
    int window_width = 0, window_height = 0;
};

MenuGeometry menu_geometry(int window_width, int window_height, int lines);

// A point in text units (x right, y down) in window pixels.
float menu_px_x(const MenuGeometry& g, float x);
float menu_px_y(const MenuGeometry& g, float y);
