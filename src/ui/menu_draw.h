// Drawing the menus with GL: the translucent backdrop, the corner label,
// the title and every widget of the shown screen as text in boxes. Lays
// the screen out first, so the hit rectangles match what is drawn.
#pragma once

struct Menu;

struct MenuDrawInfo {
    double real_clock = 0;  // seconds since start: the main menu's notice fades in the tenth
};

// Draws the shown screen over whatever the window holds (nothing when no
// menu is shown).
void menu_draw(Menu* menu, int width, int height, const MenuDrawInfo& info);

// "Paused" centred one line below the top of the window.
void menu_draw_paused(int width, int height);
