/*
 * Builds and drives the menu screens. Each screen is a row of the screens table giving its title,
 * its height in lines, a builder that fills Menu::items with widgets laid out in text-line units,
 * and an input handler. menu_open clears the items and calls the builder. menu_input routes each
 * code either to focus moves or to the screen's handler, which returns a MenuAction for the caller
 * to carry out. Buttons that change screens are found by label in screen_moves. One list screen
 * serves every choice picked from a list, remembering the setting and the screen to return to.
 */
#include "ui/menu.h"

#include "core/binding_capture.h"
#include "core/bindings.h"
#include "core/roster.h"
#include "platform/controls.h"
#include "race/series.h"
#include "ui/chat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The moves between screens that buttons make, in the order the buttons
// stand on their screens. A screen added later adds its lines here (the
// main menu's buttons are its lines, in order).
struct ScreenMove {
    MenuScreen from;
    const char* label;
    MenuScreen to;
};

// Labels must match the built buttons exactly: move_target compares a button's label, and moves_of
// marks any label starting with "Back to " as ITEM_BACK.
const ScreenMove screen_moves[] = {
    {SCREEN_MAIN, "New Race", SCREEN_NEW_RACE},
    {SCREEN_MAIN, "Playback Race", SCREEN_PLAYBACK},
    {SCREEN_MAIN, "Points Series", SCREEN_SERIES_LIST},
    {SCREEN_MAIN, "Time Trial", SCREEN_TIME_TRIAL},
    {SCREEN_MAIN, "Multiplayer", SCREEN_MULTIPLAYER},
    {SCREEN_MAIN, "Bike Setup", SCREEN_BIKE_SETUP},
    {SCREEN_MAIN, "Graphics/Sound Setup", SCREEN_GRAPHICS},
    {SCREEN_MAIN, "Customize Controls", SCREEN_CONTROLS},
    {SCREEN_MAIN, "Quit", SCREEN_QUIT},
    {SCREEN_NEW_RACE, "Back to Main Menu", SCREEN_MAIN},
    {SCREEN_PLAYBACK, "Back to Main Menu", SCREEN_MAIN},
    {SCREEN_TIME_TRIAL, "Back to Main Menu", SCREEN_MAIN},
    {SCREEN_BIKE_SETUP, "Back to Main Menu", SCREEN_MAIN},
    {SCREEN_BIKE_SETUP, "Suspension and Gearing", SCREEN_SUSPENSION},
    {SCREEN_BIKE_SETUP, "Advanced Stability Setup", SCREEN_STABILITY},
    {SCREEN_SUSPENSION, "Back to Bike Setup Menu", SCREEN_BIKE_SETUP},
    {SCREEN_STABILITY, "Back to Bike Setup Menu", SCREEN_BIKE_SETUP},
    {SCREEN_CONTROLS, "Back to Main Menu", SCREEN_MAIN},
    {SCREEN_GRAPHICS, "Back to Main Menu", SCREEN_MAIN},
    {SCREEN_MULTIPLAYER, "Back to Main Menu", SCREEN_MAIN},
    {SCREEN_SERIES_LIST, "Back to Main Menu", SCREEN_MAIN},
    {SCREEN_SERIES, "Back to Points Series List", SCREEN_SERIES_LIST},
};

MenuScreen move_target(MenuScreen from, const std::string& label)
{
    // The first row matching both screen and label wins. A label with no row for this screen gives
    // SCREEN_NONE, which follow_move treats as no move.
    for (const ScreenMove& m : screen_moves)
        if (m.from == from && label == m.label)
            return m.to;
    return SCREEN_NONE;
}

// ---- building widget lists ----

constexpr float FIRST_TOP = 3.0f;   // the first item's line, below the title
// This is also the height of each widget's hit box in menu_layout.
constexpr float LINE_PITCH = 1.25f; // one line and its boxes' margins

// Appends widgets to menu->items. A reference or pointer it returns stays valid only until the
// next append, since the vector may reallocate.
struct Builder {
    Menu* menu;

    Widget& add(WidgetKind kind, const std::string& label, int id)
    {
        menu->items.emplace_back();
        Widget& w = menu->items.back();
        w.kind = kind;
        w.label = label;
        w.id = id;
        return w;
    }
    void button(const char* label, int id) { add(WIDGET_BUTTON, label, id); }
    // A setting's widget, by its key in the configuration.
    Widget* setting(const char* key, int id)
    {
        // A key missing from the configuration adds no widget, so the items after it shift up by
        // one. Column ranges taken from items.size() still line up.
        ConfigSetting* s = config_find(key);
        if (!s)
            return nullptr;
        // Any kind other than choice or slider is edited as text.
        WidgetKind kind = s->kind == CONFIG_CHOICE ? WIDGET_CHOICE
                          : s->kind == CONFIG_SLIDER ? WIDGET_SLIDER
                                                     : WIDGET_TEXT;
        Widget& w = add(kind, s->label, id);
        w.setting = s;
        // The cursor starts after the last character of the setting's text.
        w.cursor = int(s->text_value.size());
        return &w;
    }
    void settings(const char* const* keys, int n, int id)
    {
        for (int i = 0; i < n; i++)
            setting(keys[i], id);
    }
    // Lays items [from, to) out as a column.
    void column(size_t from, size_t to, float x, float width, float split, float top = FIRST_TOP)
    {
        for (size_t i = from; i < to && i < menu->items.size(); i++) {
            Widget& w = menu->items[i];
            w.x = x;
            w.width = width;
            // Buttons get no label/value split.
            w.split = w.kind == WIDGET_BUTTON ? 0 : split;
            w.top = top + float(i - from) * LINE_PITCH;
        }
    }
};

void moves_of(Builder& b, MenuScreen screen)
{
    for (const ScreenMove& m : screen_moves)
        if (m.from == screen)
            b.button(m.label, std::strncmp(m.label, "Back to ", 8) == 0 ? ITEM_BACK : ITEM_OPEN_SCREEN);
}

void build_main(Menu* m)
{
    Builder b{m};
    moves_of(b, SCREEN_MAIN);
    float width = 16;
    b.column(0, m->items.size(), (MENU_LINES * 4.0f / 3 - width) / 2, width, 0, 6);
}

// "Back to Main Menu", "Start" and the "Track" choice: the top of the
// screens that start a session.
void start_items(Builder& b)
{
    b.button("Back to Main Menu", ITEM_BACK);
    b.button("Start", ITEM_START);
    Widget& track = b.add(WIDGET_CHOICE, "Track", ITEM_TRACK);
    // The track choice edits the menu's own track setting, filled by menu_set_tracks, not a
    // configuration key.
    track.setting = &b.menu->track;
}

void build_new_race(Menu* m)
{
    Builder b{m};
    start_items(b);
    b.setting("record", ITEM_SETTING);
    b.setting("skill", ITEM_SETTING);
    b.setting("minutes", ITEM_SETTING);
    b.setting("laps", ITEM_SETTING);
    // This is the index of the first slot widget, counted after the settings actually found.
    size_t gates = m->items.size();
    for (int i = 0; i < 40; i++) {
        char key[16];
        // Keys run from slot00 to slot39, the same keys that menu_lineup and menu_rotate_lineup
        // read.
        std::snprintf(key, sizeof key, "slot%02d", i);
        b.setting(key, ITEM_GATE);
    }
    // The start items and settings go on the left, slots 0-19 in the middle column and slots 20-39
    // on the right.
    b.column(0, gates, 0.5f, 13.5f, 0.5f);
    b.column(gates, gates + 20, 14.5f, 13.8f, 0.36f);
    b.column(gates + 20, gates + 40, 28.6f, 13.8f, 0.36f);
}

// One page of a list: "Prev Page", the page's 20 entries (blank past the
// list's end) and "Next Page".
void page_items(Builder& b, const std::vector<std::string>& entries, int page)
{
    b.button("Prev Page", ITEM_PREV_PAGE);
    int count = int(entries.size());
    // Every page has exactly LIST_PAGE_ENTRIES rows, so every page of a list has the same item
    // count.
    for (int i = 0; i < LIST_PAGE_ENTRIES; i++) {
        int k = page * LIST_PAGE_ENTRIES + i;
        Widget& w = b.add(WIDGET_BUTTON, k < count ? entries[size_t(k)] : std::string(), ITEM_LIST_ENTRY);
        // Blank rows are skipped by move_focus and ignored by the input handlers.
        w.blank = k >= count;
        w.list_row = i;
    }
    b.button("Next Page", ITEM_NEXT_PAGE);
}

// "Prev Page" or "Next Page": the page moves by one within the list's
// pages and the screen is built again, the focus staying on the button.
void turn_page(Menu* m, int* page, int count, int step, void (*build)(Menu*))
{
    // The count rounds up, with at least one page. With 45 entries at 20 a page there are 3 pages,
    // and "Next Page" on page 2 clamps back to 2 and returns with nothing rebuilt.
    int pages = std::max(1, (count + LIST_PAGE_ENTRIES - 1) / LIST_PAGE_ENTRIES);
    int to = std::clamp(*page + step, 0, pages - 1);
    if (to == *page)
        return;
    // The screen is rebuilt directly rather than through menu_open, so the screen and the changed
    // flag stay as they are. Because a page always has the same item count, the kept focus index
    // stays valid.
    int keep = m->current;
    *page = to;
    m->items.clear();
    build(m);
    m->current = keep;
}

void build_list(Menu* m)
{
    Builder b{m};
    b.button("Cancel", ITEM_BACK);
    // The empty vector is static so the reference that page_items takes stays valid when no choice
    // is set.
    static const std::vector<std::string> none;
    page_items(b, m->list_choice ? m->list_choice->choices : none, m->list_page);
    b.column(0, m->items.size(), 8, 26.67f, 0);
}

// "Back to Main Menu" and "Playback Mode" on the left, the demo
// catalogue's page on the right.
void build_playback(Menu* m)
{
    Builder b{m};
    moves_of(b, SCREEN_PLAYBACK);
    b.setting("playback_mode", ITEM_SETTING);
    // The page starts at this index: the left column holds the moves and the mode setting, and the
    // right column holds the demo page.
    size_t list = m->items.size();
    page_items(b, m->demos, m->demo_page);
    b.column(0, list, 0.5f, 15.5f, 0.5f);
    b.column(list, m->items.size(), 16.5f, 25.67f, 0);
}

void build_time_trial(Menu* m)
{
    Builder b{m};
    start_items(b);
    b.setting("ghost_fade_distance", ITEM_SETTING);
    b.setting("time_trial_abort", ITEM_SETTING);
    b.column(0, m->items.size(), 6, 30.67f, 0.5f);
}

void build_bike_setup(Menu* m)
{
    Builder b{m};
    moves_of(b, SCREEN_BIKE_SETUP);
    b.setting("bike", ITEM_BIKE);
    b.setting("name", ITEM_RIDER_INFO);
    b.setting("number", ITEM_RIDER_INFO);
    const char* gear[] = {"rider_texture", "head_texture", "bike_texture", "wheel_texture"};
    b.settings(gear, 4, ITEM_LIST_CHOICE);
    b.setting("stability", ITEM_STABILITY);
    // The second column starts at the sliders.
    size_t second = m->items.size();
    const char* sliders[] = {"auto_clutch_rpms", "brake_torque", "rear_brake_torque", "max_dab_speed"};
    b.settings(sliders, 4, ITEM_SETUP);
    const char* on_bike[] = {"arcade", "front_brake", "rear_brake", "stop_wheelies", "auto_shift", "auto_dab"};
    b.settings(on_bike, 6, ITEM_BIKE_CHOICE);
    const char* others[] = {"sticky_dab", "reverse_steering", "lean_indicator"};
    b.settings(others, 3, ITEM_SETTING);
    b.column(0, second, 0.5f, 20.5f, 0.42f);
    b.column(second, m->items.size(), 21.67f, 20.5f, 0.55f);
}

void build_suspension(Menu* m)
{
    Builder b{m};
    moves_of(b, SCREEN_SUSPENSION);
    const char* keys[] = {"fork_compression_adjustment", "fork_rebound_adjustment",
                          "fork_spring_rate_adjustment", "fork_preload_adjustment",
                          "fork_oil_level_adjustment", "shock_compression_adjustment",
                          "shock_rebound_adjustment", "shock_spring_rate_adjustment",
                          "shock_preload_adjustment", "front_sprocket_adjustment",
                          "rear_sprocket_adjustment", "rider_yspring", "rider_ydamping",
                          "rider_zspring", "rider_zdamping", "rider_mass_distribution"};
    b.settings(keys, 16, ITEM_SETUP);
    b.column(0, m->items.size(), 5, 32.67f, 0.5f);
}

void build_stability(Menu* m)
{
    Builder b{m};
    moves_of(b, SCREEN_STABILITY);
    const char* keys[] = {"leveling", "roll_damping", "roll_limit_angle", "roll_limit_factor",
                          "steering_damping", "steering_strength", "max_steering_force",
                          "direct_steering", "slow_damping_speed", "slow_damping_factor",
                          "land_damping_falloff", "land_damping_factor"};
    b.settings(keys, 12, ITEM_SETUP);
    b.column(0, m->items.size(), 5, 32.67f, 0.5f);
}

void build_controls(Menu* m)
{
    Builder b{m};
    moves_of(b, SCREEN_CONTROLS);
    for (int i = 0; i < BIND_COUNT; i++) {
        // Without bindings each row gets an empty label; w.binding is the row's binding index.
        Widget& w = b.add(WIDGET_BINDING, m->bindings ? m->bindings[i].label : "", ITEM_BINDING);
        w.binding = i;
    }
    b.column(0, m->items.size(), 5, 32.67f, 0.4f);
}

void build_graphics(Menu* m)
{
    Builder b{m};
    moves_of(b, SCREEN_GRAPHICS);
    b.setting("video_mode", ITEM_SETTING);
    b.button("Switch To Selected Mode Now", ITEM_SWITCH_MODE);
    const char* a[] = {"ground_detail", "ground_texture_detail", "ground_texture_dim", "ground_mipmaps",
                       "use_fbo", "use_shader", "model_detail", "model_texture_detail"};
    b.settings(a, 8, ITEM_SETTING);
    b.setting("roost_density", ITEM_ROOST_DENSITY);
    const char* c[] = {"lens_flare", "hide_rider", "rigid_camera", "fov", "first_person_height",
                       "first_person_angle", "volume"};
    b.settings(c, 7, ITEM_SETTING);
    b.column(0, m->items.size(), 0.5f, 24, 0.55f);
}

void build_multiplayer(Menu* m)
{
    Builder b{m};
    moves_of(b, SCREEN_MULTIPLAYER);
    // The label follows the connection state at build time, so the screen must be built again for
    // it to change.
    b.button(m->connected ? "Disconnect" : "Connect", ITEM_CONNECT);
    b.button("Request Restart", ITEM_REQUEST_RESTART);
    b.setting("server_name", ITEM_SERVER);
    b.column(0, m->items.size(), 2, 24, 0.3f);
}

// The quit screen has no items; menu_input answers every code there itself.
void build_quit(Menu*) {}

int series_count(const Menu* m)
{
    return m->series ? int(m->series->series.size()) : 0;
}

void build_series_list(Menu* m)
{
    Builder b{m};
    moves_of(b, SCREEN_SERIES_LIST);
    std::vector<std::string> titles;
    for (int i = 0; i < series_count(m); i++)
        titles.push_back(m->series->series[size_t(i)].title);
    page_items(b, titles, m->series ? m->series->page : 0);
    b.column(0, m->items.size(), 8, 26.67f, 0);
}

// The four actions across the top, two by two; the standings fill the
// screen below them.
void build_series(Menu* m)
{
    Builder b{m};
    moves_of(b, SCREEN_SERIES);
    b.button("Enter Next Event", ITEM_SERIES_ENTER);
    b.button("Practice Next Event", ITEM_SERIES_PRACTICE);
    b.button("Reset Points", ITEM_SERIES_RESET);
    float width = 17;
    float left = (MENU_LINES * 4.0f / 3 - 2 * width - 1) / 2;
    b.column(0, 2, left, width, 0, 2.25f);
    b.column(2, 4, left + width + 1, width, 0, 2.25f);
}
// The chat line's field belongs to the chat line itself (ui/chat.h).
void build_chat(Menu*) {}

// ---- one input function per screen ----

// Buttons that move to another screen, on any screen.
bool follow_move(Menu* m, const Widget& w, const WidgetInput& in)
{
    // Only an activated button can move. After a true result the items have been rebuilt and w no
    // longer refers to a live widget, so every caller returns at once.
    if (w.kind != WIDGET_BUTTON || !in.activated)
        return false;
    MenuScreen to = move_target(m->screen, w.label);
    if (to == SCREEN_NONE)
        return false;
    menu_open(m, to);
    return true;
}

WidgetInput react(Menu* m, Widget& w, int code)
{
    return widget_input(w, code, m->keys, m->pointer);
}

// A choice that "enter", space or a click opens the list screen for;
// "left" and "right" step through it.
bool opens_list(Menu* m, Widget& w, int code, const char* title)
{
    // Only activation opens the list; other codes are left to the caller.
    bool activate = button_activated(w, code, m->keys, m->pointer);
    if (!activate)
        return false;
    MenuScreen back = m->screen;
    m->list_choice = w.setting;
    m->list_title = title;
    // The page is reset so each opening starts at the first page.
    m->list_page = 0;
    menu_open(m, SCREEN_LIST);
    // Set after menu_open; the list builder does not read it.
    m->list_return = back;
    return true;
}

bool is_step_key(const Menu* m, int code)
{
    // An unbound (zero) left or right key never matches.
    return (m->keys.left && code == m->keys.left) || (m->keys.right && code == m->keys.right);
}

MenuAction input_main(Menu* m, Widget& w, int code)
{
    follow_move(m, w, react(m, w, code));
    return {};
}

MenuAction input_track_and_start(Menu* m, Widget& w, int code, MenuActionKind start)
{
    if (w.id == ITEM_TRACK) {
        // Left and right go straight to the widget, so they step the choice in place. Other codes
        // that activate it open the "Choose Track" list.
        if (!is_step_key(m, code) && opens_list(m, w, code, "Choose Track"))
            return {};
        react(m, w, code);
        return {};
    }
    WidgetInput in = react(m, w, code);
    if (follow_move(m, w, in))
        return {};
    // Start closes the menu before returning the action. The second field carries an index, here
    // -1.
    if (w.id == ITEM_START && in.activated) {
        menu_open(m, SCREEN_NONE);
        return {start, -1};
    }
    return {};
}

MenuAction input_new_race(Menu* m, Widget& w, int code)
{
    return input_track_and_start(m, w, code, MENU_ACT_START_RACE);
}

MenuAction input_time_trial(Menu* m, Widget& w, int code)
{
    return input_track_and_start(m, w, code, MENU_ACT_START_TIME_TRIAL);
}

MenuAction input_list(Menu* m, Widget& w, int code)
{
    WidgetInput in = react(m, w, code);
    if (!in.activated || w.blank)
        return {};
    // The index is checked against the choice count, so a row past the end leaves the setting
    // alone.
    int count = m->list_choice ? int(m->list_choice->choices.size()) : 0;
    switch (w.id) {
    case ITEM_PREV_PAGE:
    case ITEM_NEXT_PAGE:
        turn_page(m, &m->list_page, count, w.id == ITEM_NEXT_PAGE ? 1 : -1, build_list);
        return {};
    case ITEM_LIST_ENTRY: {
        ConfigSetting* c = m->list_choice;
        int k = m->list_page * LIST_PAGE_ENTRIES + w.list_row;
        MenuScreen back = m->list_return;
        // changed is false when the same entry is picked again, so no rider-info action follows.
        // For example, page 1, row 3 with 20 per page picks choice 23.
        bool changed = c && k < count && c->choice_value != k;
        if (c && k < count)
            c->choice_value = k;
        menu_open(m, back);
        // Only choices opened from Bike Setup report a change.
        if (changed && back == SCREEN_BIKE_SETUP)
            return {MENU_ACT_RIDER_INFO, -1};
        return {};
    }
    case ITEM_BACK:
        menu_open(m, m->list_return);
        return {};
    default:
        return {};
    }
}

MenuAction input_playback(Menu* m, Widget& w, int code)
{
    WidgetInput in = react(m, w, code);
    if (follow_move(m, w, in) || !in.activated || w.blank)
        return {};
    int count = int(m->demos.size());
    switch (w.id) {
    case ITEM_PREV_PAGE:
    case ITEM_NEXT_PAGE:
        turn_page(m, &m->demo_page, count, w.id == ITEM_NEXT_PAGE ? 1 : -1, build_playback);
        return {};
    case ITEM_LIST_ENTRY: {
        // The same index rule applies as on the list screen; the demo index travels in a.demo.
        int k = m->demo_page * LIST_PAGE_ENTRIES + w.list_row;
        if (k >= count)
            return {};
        menu_open(m, SCREEN_NONE);
        MenuAction a;
        a.kind = MENU_ACT_PLAY_DEMO;
        a.demo = k;
        return a;
    }
    default:
        return {};
    }
}

MenuAction input_bike_setup(Menu* m, Widget& w, int code)
{
    // '*' on the stability slider jumps to the advanced stability screen without changing the
    // slider.
    if (w.id == ITEM_STABILITY && code == '*') {
        menu_open(m, SCREEN_STABILITY);
        return {};
    }
    // Non-step codes on these four choices never reach the widget: they either open the list with
    // its title or do nothing.
    if (w.id == ITEM_LIST_CHOICE && !is_step_key(m, code)) {
        static const char* const titles[][2] = {{"rider_texture", "Choose Riding Gear"},
                                                {"head_texture", "Choose Helmet"},
                                                {"bike_texture", "Choose Bike Graphics"},
                                                {"wheel_texture", "Choose Wheel Graphics"}};
        for (const auto& t : titles)
            if (w.setting && w.setting->key == t[0] && opens_list(m, w, code, t[1]))
                return {};
        return {};
    }
    WidgetInput in = react(m, w, code);
    // An action follows only a changed value, not mere activation.
    if (follow_move(m, w, in) || !in.changed)
        return {};
    switch (w.id) {
    case ITEM_BIKE:
        // A new bike has its own graphics: the catalogue is rebuilt and
        // "Bike Graphics" goes back to "default".
        config_set_choice_index("bike", w.setting->choice_value);
        return {MENU_ACT_RIDER_INFO, -1};
    case ITEM_LIST_CHOICE:
    case ITEM_RIDER_INFO:
        return {MENU_ACT_RIDER_INFO, -1};
    case ITEM_STABILITY: {
        // Only the whole part counts: going from 3.4 to 3.7 applies nothing, while 3.7 to 4.1
        // calls stability_apply(4). The setup action is returned either way.
        int whole = int(w.setting->slider_value);
        if (whole != m->stability_whole) {
            m->stability_whole = whole;
            stability_apply(whole);
        }
        return {MENU_ACT_APPLY_SETUP, -1};
    }
    case ITEM_SETUP:
    case ITEM_BIKE_CHOICE:
        return {MENU_ACT_APPLY_SETUP, -1};
    default:
        return {};
    }
}

MenuAction input_setup_sliders(Menu* m, Widget& w, int code)
{
    WidgetInput in = react(m, w, code);
    if (follow_move(m, w, in))
        return {};
    return in.changed ? MenuAction{MENU_ACT_APPLY_SETUP, -1} : MenuAction{};
}

MenuAction input_controls(Menu* m, Widget& w, int code)
{
    WidgetInput in = react(m, w, code);
    if (follow_move(m, w, in))
        return {};
    // Rows are activated by "enter", "keypad enter" or a click: a space
    // must stay free to be captured.
    bool enter = (m->keys.enter && code == m->keys.enter) || (m->keys.keypad_enter && code == m->keys.keypad_enter) ||
                 (m->keys.cursor_left && code == m->keys.cursor_left);
    // The capture action's second field is the binding's index.
    if (w.kind == WIDGET_BINDING && in.activated && enter)
        return {MENU_ACT_CAPTURE, w.binding};
    return {};
}

MenuAction input_graphics(Menu* m, Widget& w, int code)
{
    WidgetInput in = react(m, w, code);
    if (follow_move(m, w, in))
        return {};
    if (w.id == ITEM_SWITCH_MODE && in.activated)
        return {MENU_ACT_SWITCH_VIDEO_MODE, -1};
    if (w.id == ITEM_ROOST_DENSITY && in.changed)
        return {MENU_ACT_ROOST_DENSITY, -1};
    return {};
}

MenuAction input_multiplayer(Menu* m, Widget& w, int code)
{
    WidgetInput in = react(m, w, code);
    if (follow_move(m, w, in) || !in.activated)
        return {};
    if (w.id == ITEM_CONNECT) {
        if (m->connected)
            return {MENU_ACT_DISCONNECT, -1};
        // The server name is recorded in the history before the connect action is returned.
        server_history_connect(&m->server_history, config_text("server_name"));
        return {MENU_ACT_CONNECT, -1};
    }
    if (w.id == ITEM_REQUEST_RESTART)
        return {MENU_ACT_REQUEST_RESTART, -1};
    return {};
}

// "up" and "down" in the "Server" field step through the servers
// connected to lately while there is an entry to step to.
bool server_field_step(Menu* m, int code)
{
    Widget& w = m->items[size_t(m->current)];
    // menu_input clamped the current index before this call.
    if (m->screen != SCREEN_MULTIPLAYER || w.id != ITEM_SERVER || !w.setting)
        return false;
    std::string field = w.setting->text_value;
    // "up" steps +1 and any other code steps -1. When the history has no entry to step to,
    // returning false lets move_focus handle the key.
    if (!server_history_step(&m->server_history, code == m->keys.up ? +1 : -1, &field))
        return false;
    config_set_text("server_name", field.c_str());
    // The cursor goes after the text that config_set_text stored.
    w.cursor = int(w.setting->text_value.size());
    return true;
}

MenuAction input_series_list(Menu* m, Widget& w, int code)
{
    WidgetInput in = react(m, w, code);
    if (follow_move(m, w, in) || !in.activated || w.blank || !m->series)
        return {};
    SeriesList& list = *m->series;
    if (w.id == ITEM_PREV_PAGE || w.id == ITEM_NEXT_PAGE) {
        turn_page(m, &list.page, series_count(m), w.id == ITEM_NEXT_PAGE ? 1 : -1, build_series_list);
    } else if (w.id == ITEM_LIST_ENTRY) {
        // Blank rows were rejected above, so selected is below the series count. The series screen
        // takes its title from this selection.
        list.selected = list.page * LIST_PAGE_ENTRIES + w.list_row;
        menu_open(m, SCREEN_SERIES);
    }
    return {};
}

MenuAction input_series(Menu* m, Widget& w, int code)
{
    WidgetInput in = react(m, w, code);
    // Every action here needs a selected series.
    if (follow_move(m, w, in) || !in.activated || !m->series || !series_selected(m->series))
        return {};
    switch (w.id) {
    case ITEM_SERIES_ENTER:
        // Not again while this series' event is pending.
        if (!series_may_enter(*m->series))
            return {};
        menu_open(m, SCREEN_NONE);
        return {MENU_ACT_SERIES_ENTER, -1};
    case ITEM_SERIES_PRACTICE:
        menu_open(m, SCREEN_NONE);
        return {MENU_ACT_SERIES_PRACTICE, -1};
    case ITEM_SERIES_RESET:
        // Reset keeps the screen open.
        series_reset_points(m->series);
        return {};
    default:
        return {};
    }
}

// lines is the height passed to menu_geometry. input is null for screens that menu_input answers
// itself.
struct ScreenDef {
    MenuScreen id;
    const char* title;
    int lines;
    void (*build)(Menu*);
    MenuAction (*input)(Menu*, Widget&, int code);
};

// screen_def indexes this array by the screen's value and never reads id, so each row must sit at
// the index equal to its id. Empty titles are supplied by menu_screen_title. The quit and chat
// rows have no input function because menu_input answers for them before d->input is reached.
const ScreenDef screens[SCREEN_COUNT] = {
    {SCREEN_MAIN, "Main Menu", MENU_LINES, build_main, input_main},
    {SCREEN_NEW_RACE, "New Race", MENU_LINES, build_new_race, input_new_race},
    {SCREEN_LIST, "", MENU_LINES, build_list, input_list},
    {SCREEN_TIME_TRIAL, "Time Trial", MENU_LINES, build_time_trial, input_time_trial},
    {SCREEN_BIKE_SETUP, "Bike Setup", MENU_LINES, build_bike_setup, input_bike_setup},
    {SCREEN_SUSPENSION, "Suspension and Gearing", MENU_LINES, build_suspension, input_setup_sliders},
    {SCREEN_STABILITY, "Advanced Stability Setup", MENU_LINES, build_stability, input_setup_sliders},
    {SCREEN_CONTROLS, "Customize Controls", MENU_LINES, build_controls, input_controls},
    {SCREEN_GRAPHICS, "Graphics/Sound Setup", MENU_LINES, build_graphics, input_graphics},
    {SCREEN_QUIT, "Kestrum", NOTICE_LINES, build_quit, nullptr},
    {SCREEN_PLAYBACK, "Playback Race", MENU_LINES, build_playback, input_playback},
    {SCREEN_SERIES_LIST, "Points Series", MENU_LINES, build_series_list, input_series_list},
    {SCREEN_SERIES, "", MENU_LINES, build_series, input_series},
    {SCREEN_CHAT, "", CHAT_LINES, build_chat, nullptr},
    {SCREEN_MULTIPLAYER, "Multiplayer", MENU_LINES, build_multiplayer, input_multiplayer},
};

const ScreenDef* screen_def(MenuScreen s)
{
    // Values outside 0..SCREEN_COUNT-1 give null.
    return s >= 0 && s < SCREEN_COUNT ? &screens[s] : nullptr;
}

// "up"/"down" over the items, skipping blank list entries; the ends hold.
void move_focus(Menu* m, int code)
{
    int n = int(m->items.size());
    int next = m->current;
    // For example, on the list screen with 5 entries, "down" from the fifth entry passes the 15
    // blank rows and stops on "Next Page".
    do {
        int moved = menu_move(next, code, n, m->keys);
        // If an end is reached while still on blank rows, current keeps its old value.
        if (moved == next)
            return;  // at an end: the focus stays where it was
        next = moved;
    } while (m->items[size_t(next)].blank);
    m->current = next;
}

}  // namespace

const char* menu_screen_title(const Menu& m)
{
    // The list and series screens take their titles from state, not from the table.
    if (m.screen == SCREEN_LIST)
        return m.list_title.c_str();
    if (m.screen == SCREEN_SERIES) {
        const Series* s = m.series ? series_selected(m.series) : nullptr;
        return s ? s->title.c_str() : "";
    }
    const ScreenDef* d = screen_def(m.screen);
    return d ? d->title : "";
}

int menu_screen_lines(MenuScreen s)
{
    const ScreenDef* d = screen_def(s);
    // A screen without a table row uses the standard menu height.
    return d ? d->lines : MENU_LINES;
}

void menu_open(Menu* m, MenuScreen screen)
{
    m->items.clear();
    // A screen with no table row becomes SCREEN_NONE and builds nothing.
    m->screen = screen_def(screen) ? screen : SCREEN_NONE;
    m->current = 0;
    // Marks the menu as changed on every open; turn_page does not set this flag.
    m->changed = true;
    if (const ScreenDef* d = screen_def(m->screen))
        d->build(m);
}

bool menu_shown(const Menu& m)
{
    return m.screen != SCREEN_NONE;
}

void menu_toggle(Menu* m)
{
    menu_open(m, menu_shown(*m) ? SCREEN_NONE : SCREEN_MAIN);
}

MenuAction menu_input(Menu* m, int code)
{
    const ScreenDef* d = screen_def(m->screen);
    if (!d)
        return {};
    // Chat and quit are answered before the item checks, since neither has items.
    if (m->screen == SCREEN_CHAT) {
        // Every key, button and character edits, browses or submits the
        // line; the drag code does nothing there.
        if (code == MENU_DRAG_CODE)
            return {};
        MenuAction a;
        a.kind = MENU_ACT_CHAT;
        a.code = code;
        return a;
    }
    if (m->screen == SCREEN_QUIT) {
        // Any key but "esc" (which the main loop handles) ends the game.
        // Typed characters and the drag code are not keys: the "enter"
        // that opened this screen also types a character.
        if ((code >= CONTROL_CHAR_FIRST && code <= CONTROL_CHAR_LAST) || (m->keys.esc && code == m->keys.esc))
            return {};
        return {MENU_ACT_QUIT, -1};
    }
    if (m->items.empty())
        return {};
    if ((m->keys.down && code == m->keys.down) || (m->keys.up && code == m->keys.up)) {
        // current is clamped first because the items may have been rebuilt since it was set.
        m->current = std::clamp(m->current, 0, int(m->items.size()) - 1);
        if (!server_field_step(m, code))
            move_focus(m, code);
        return {};
    }
    if (m->keys.cursor_left && code == m->keys.cursor_left) {
        // The cursor_left code first moves the focus to the item under the pointer, then acts on
        // it. With no item under the pointer, nothing happens.
        int at = menu_hover(m->items.data(), int(m->items.size()), m->pointer);
        if (at < 0)
            return {};
        m->current = at;
    }
    m->current = std::clamp(m->current, 0, int(m->items.size()) - 1);
    return d->input(m, m->items[size_t(m->current)], code);
}

void menu_pointer_hover(Menu* m)
{
    // This only moves the focus; a pointer over no item leaves it where it is.
    int at = menu_hover(m->items.data(), int(m->items.size()), m->pointer);
    if (at >= 0)
        m->current = at;
}

MenuGeometry menu_screen_geometry(const Menu& m, int width, int height)
{
    return menu_geometry(width, height, menu_screen_lines(m.screen));
}

void menu_layout(Menu* m, int width, int height)
{
    MenuGeometry g = menu_screen_geometry(*m, width, height);
    for (Widget& w : m->items) {
        // Hit boxes are whole pixels, spanning x to x+width across and one LINE_PITCH down from
        // top.
        w.hit.x0 = int(menu_px_x(g, w.x));
        w.hit.x1 = int(menu_px_x(g, w.x + w.width));
        w.hit.y0 = int(menu_px_y(g, w.top));
        w.hit.y1 = int(menu_px_y(g, w.top + LINE_PITCH));
        if (w.kind == WIDGET_SLIDER) {
            // The value's figures take the first 4.5 units of its box;
            // the track runs from there to the box's end.
            float value_x = w.x + w.width * w.split;
            w.track_left = menu_px_x(g, value_x + 4.75f);
            w.track_right = menu_px_x(g, w.x + w.width - 0.5f);
        }
    }
}

void menu_rotate_lineup(int n)
{
    // All 40 values are read before any is written; otherwise a slot could be moved after being
    // overwritten.
    int values[40];
    char key[16];
    for (int k = 0; k < 40; k++) {
        std::snprintf(key, sizeof key, "slot%02d", k);
        values[k] = config_choice(key);
    }
    for (int k = 0; k < 40; k++) {
        // The double modulo keeps negative n in range: with n of -1, slot 0 goes to slot 39 and
        // slot 1 goes to slot 0.
        int to = ((k + n) % 40 + 40) % 40;
        std::snprintf(key, sizeof key, "slot%02d", to);
        config_set_choice_index(key, values[k]);
    }
}

void menu_lineup(int lineup[40])
{
    char key[16];
    for (int k = 0; k < 40; k++) {
        std::snprintf(key, sizeof key, "slot%02d", k);
        // The choice's labels are in line-up order: "Empty", "Human", "Robot", ...
        lineup[k] = LINEUP_EMPTY + config_choice(key);
    }
}

void menu_set_tracks(Menu* m, const std::vector<std::string>& titles, int selected)
{
    // The track setting has no configuration key; it lives only in the menu.
    m->track.key.clear();
    m->track.kind = CONFIG_CHOICE;
    m->track.label = "Track";
    // An empty catalogue still gives one blank choice, so choice_value 0 is valid and the clamp
    // below has a non-empty range.
    m->track.choices = titles.empty() ? std::vector<std::string>{""} : titles;
    m->track.choice_value = std::clamp(selected, 0, int(m->track.choices.size()) - 1);
}

void menu_set_demos(Menu* m, const std::vector<std::string>& labels)
{
    // The page is reset so the list is shown from its start.
    m->demos = labels;
    m->demo_page = 0;
}

const std::vector<MainMenuEntry>& main_menu_entries()
{
    // Built on the first call from the main menu's moves, in their button order, and kept for the
    // rest of the run.
    static std::vector<MainMenuEntry> entries;
    if (entries.empty())
        for (const ScreenMove& mv : screen_moves)
            if (mv.from == SCREEN_MAIN)
                entries.push_back({mv.label, mv.to});
    return entries;
}

int menu_find_item(const Menu& m, const char* label)
{
    // Returns the first exact label match, or -1.
    for (size_t i = 0; i < m.items.size(); i++)
        if (m.items[i].label == label)
            return int(i);
    return -1;
}
