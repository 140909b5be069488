// The menu screens drawn over the running game: which screen is shown,
// the widgets on each in focus order, and what activating or changing each
// one does. The screens form a state machine (one state per screen, one
// input function per state, the moves between screens in one table);
// what reaches outside the menus (starting a race, quitting, capturing a
// binding, re-applying the bike setup) is handed back to the main loop as
// a MenuAction. Nothing here draws: menu_draw.cpp does.
#pragma once
#include "files/config.h"
#include "net/server_history.h"
#include "ui/menu_geometry.h"
#include "ui/widgets.h"

#include <array>
#include <string>
#include <vector>

struct Binding;
struct SeriesList;
struct BindingCapture;

// One state per screen; SCREEN_NONE while no menu is shown.
enum MenuScreen {
    SCREEN_NONE = -1,
    SCREEN_MAIN,
    SCREEN_NEW_RACE,
    SCREEN_LIST,
    SCREEN_TIME_TRIAL,
    SCREEN_BIKE_SETUP,
    SCREEN_SUSPENSION,
    SCREEN_STABILITY,
    SCREEN_CONTROLS,
    SCREEN_GRAPHICS,
    SCREEN_QUIT,
    SCREEN_PLAYBACK,
    SCREEN_SERIES_LIST,  // "Points Series": the list of series
    SCREEN_SERIES,       // one series: its standings and the four actions
    SCREEN_CHAT,         // the chat line (ui/chat.h): its keys go to the main loop
    SCREEN_MULTIPLAYER,  // "Multiplayer": connect, leave, restart, the server race's riders
    SCREEN_COUNT
};

enum MenuActionKind {
    MENU_ACT_NONE,
    MENU_ACT_START_RACE,        // "New Race" "Start": the menu is closed
    MENU_ACT_START_TIME_TRIAL,  // "Time Trial" "Start": the menu is closed
    MENU_ACT_QUIT,              // the quit screen: any key but "esc"
    MENU_ACT_CAPTURE,           // a binding row was activated: capture `binding`
    MENU_ACT_SWITCH_VIDEO_MODE, // "Switch To Selected Mode Now"
    MENU_ACT_APPLY_SETUP,       // a setup slider or choice changed: re-apply it to the player's bike
    MENU_ACT_RIDER_INFO,        // name, number, bike or gear changed (the race server wants to know)
    MENU_ACT_ROOST_DENSITY,     // "Roost Density" changed: the roost frequency follows at once
    MENU_ACT_PLAY_DEMO,         // "Playback Race": a demo was chosen (`demo`); the menu is closed
    MENU_ACT_SERIES_ENTER,      // "Enter Next Event": the menu is closed; the event's result will count
    MENU_ACT_SERIES_PRACTICE,   // "Practice Next Event": the menu is closed; nothing is recorded
    MENU_ACT_CHAT,              // the chat line is shown: `code` is for chat_input
    MENU_ACT_CONNECT,           // "Connect": to the "Server" field's text (already first in the history)
    MENU_ACT_DISCONNECT,        // "Disconnect" (the same item while connected)
    MENU_ACT_REQUEST_RESTART,   // "Request Restart"
};

struct MenuAction {
    MenuActionKind kind = MENU_ACT_NONE;
    int binding = -1;  // MENU_ACT_CAPTURE: which binding
    int demo = -1;     // MENU_ACT_PLAY_DEMO: its index in the demo catalogue
    int code = 0;      // MENU_ACT_CHAT: the pressed key, button or typed character
};

// The list screen's state: what it chooses for and which page it shows.
enum { LIST_PAGE_ENTRIES = 20 };

struct Menu {
    MenuScreen screen = SCREEN_NONE;
    int current = 0;              // the item with the focus; reset to 0 when the screen changes
    bool changed = false;         // the screen changed since the main loop last asked
    std::vector<Widget> items;    // the current screen's widgets in focus order
    MenuKeys keys{};              // resolved at start-up
    MenuPointer pointer;          // the pointer, kept by the main loop
    // List screen: the screen to return to, the choice it sets, its title
    // and the page shown (0 first).
    MenuScreen list_return = SCREEN_NONE;
    ConfigSetting* list_choice = nullptr;
    std::string list_title;
    int list_page = 0;
    // The "Track" choice over the track catalogue (titles); not a saved setting.
    ConfigSetting track;
    // What the binding rows show (owned by the main loop; may be null).
    const Binding* bindings = nullptr;
    const BindingCapture* capture = nullptr;
    // The last whole-number "Stability" seen, so a change of it re-applies the presets.
    int stability_whole = 100;
    // "Playback Race": the demo catalogue's display names and the page shown (0 first).
    std::vector<std::string> demos;
    int demo_page = 0;
    // The points series the "Points Series" screens show and choose from
    // (owned by the main loop; may be null: then the list is empty).
    SeriesList* series = nullptr;
    // "Multiplayer": the servers connected to lately (the "Server" field's
    // "up" and "down" step through them), whether a connection is open
    // ("Connect" then reads "Disconnect"; the main loop keeps it), and one
    // row per rider of the server race: slot, ping, number, bike, name.
    ServerHistory server_history;
    bool connected = false;
    std::vector<std::array<std::string, 5>> server_riders;
};

// The screen's title line and how many text lines tall it is drawn.
const char* menu_screen_title(const Menu& menu);
int menu_screen_lines(MenuScreen screen);

// Shows a screen (SCREEN_NONE closes the menu): builds its widgets, puts
// the focus on the first item and marks the menu changed.
void menu_open(Menu* menu, MenuScreen screen);

// True while a screen is shown.
bool menu_shown(const Menu& menu);

// "esc": opens the main menu when no menu is shown, else closes it.
void menu_toggle(Menu* menu);

// A pressed event (or the drag code) for the shown screen.
MenuAction menu_input(Menu* menu, int code);

// The pointer moved with no button held: the widget under it takes the focus.
void menu_pointer_hover(Menu* menu);

// Lays the shown screen out for a window: every widget's box in text units
// and its hit rectangle (and a slider's track) in window pixels.
void menu_layout(Menu* menu, int window_width, int window_height);

// The geometry the shown screen is laid out in.
MenuGeometry menu_screen_geometry(const Menu& menu, int window_width, int window_height);

// After a race starts from "New Race": the gate settings move on by the
// line-up rotation, gate k's value going to gate (k + n) mod 40.
void menu_rotate_lineup(int rotation);

// The 40 gate settings as a line-up (LINEUP_EMPTY, LINEUP_HUMAN, ...).
void menu_lineup(int lineup[40]);

// Replaces the "Track" choice's entries (the catalogue's titles) and selects one.
void menu_set_tracks(Menu* menu, const std::vector<std::string>& titles, int selected);

// Replaces the demo catalogue "Playback Race" lists; it shows the first page.
void menu_set_demos(Menu* menu, const std::vector<std::string>& labels);

// The buttons of the main menu: each label with the screen it opens.
struct MainMenuEntry {
    const char* label;
    MenuScreen screen;
};
const std::vector<MainMenuEntry>& main_menu_entries();

// The widget ids of the screens, for the main loop and tests.
enum MenuItemId {
    ITEM_BACK = 1,      // "Back to ..." and "Cancel"
    ITEM_OPEN_SCREEN,   // main menu buttons and "Suspension and Gearing", ...
    ITEM_START,
    ITEM_TRACK,
    ITEM_SETTING,       // a setting with no action of its own
    ITEM_GATE,
    ITEM_LIST_CHOICE,   // a choice whose activation opens the list screen
    ITEM_STABILITY,
    ITEM_SETUP,         // a setup slider or choice applied to the player's bike
    ITEM_BIKE_CHOICE,   // one of the six choices set on the bike at once
    ITEM_RIDER_INFO,    // name, number
    ITEM_BIKE,
    ITEM_PREV_PAGE,
    ITEM_NEXT_PAGE,
    ITEM_LIST_ENTRY,
    ITEM_BINDING,
    ITEM_SWITCH_MODE,
    ITEM_ROOST_DENSITY,
    ITEM_SERIES_ENTER,
    ITEM_SERIES_PRACTICE,
    ITEM_SERIES_RESET,
    ITEM_CONNECT,
    ITEM_REQUEST_RESTART,
    ITEM_SERVER,
};

// Index of the first item with that label on the shown screen, or -1.
int menu_find_item(const Menu& menu, const char* label);
