// The five kinds of menu widget (button, choice, slider, text field,
// binding row): plain records that edit the settings they refer to, how
// each reacts to the menu keys, typed characters and the pointer, and the
// colours they are drawn in. Nothing here draws: menu_draw.cpp does.
#pragma once
#include <string>

struct ConfigSetting;

// The drag code: the main loop sends it when the pointer moves while
// "cursor-left" is held.
constexpr int MENU_DRAG_CODE = 16;
constexpr int CHAR_BACKSPACE = 8;
constexpr int CHAR_TAB = 9;
constexpr int CHAR_SPACE = 32;
constexpr int CHAR_DELETE = 127;

// The menu keys, resolved once from their control names ("up", "down",
// "left", ...). A name the platform cannot resolve leaves 0, which no
// event carries.
struct MenuKeys {
    int up, down, left, right, enter, keypad_enter, esc, pause;
    int cursor_left, cursor_right, page_up, page_down;
};

// The pointer in window pixels, x to the right and y down from the top.
struct MenuPointer {
    int x = -1, y = -1;
};

// A point is inside when x0 < x < x1 and y0 < y < y1 (an edge misses).
struct HitRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
bool hit_rect_contains(const HitRect& r, int x, int y);

enum WidgetKind { WIDGET_BUTTON, WIDGET_CHOICE, WIDGET_SLIDER, WIDGET_TEXT, WIDGET_BINDING };

struct Widget {
    WidgetKind kind = WIDGET_BUTTON;
    std::string label;                // the button's text or the setting's label
    int id = 0;                       // what the screen does with it (its own numbering)
    ConfigSetting* setting = nullptr; // choice, slider, text: the setting edited; null for others
    int binding = -1;                 // binding rows: index of the binding, else -1
    int cursor = 0;                   // text fields: 0..length of the text
    bool insert = true;               // text fields: insert (true) or overwrite
    bool blank = false;               // list entries past the end of the list: shown empty, skipped
    int list_row = -1;                // list entries: position on the page (colours), else -1
    // Layout in text units (set by the screen's layout; top is measured
    // down from the top of the 4:3 area, one line is 1 unit).
    float x = 0, top = 0, width = 0;
    float split = 0;                  // label part's fraction of the width (0: one box)
    HitRect hit;                      // window pixels; valid after the last layout
    float track_left = 0, track_right = 0;  // sliders: the track's ends in window pixels
};

// What an input did to a widget.
struct WidgetInput {
    bool activated = false;  // a button pressed, a choice or binding row activated
    bool changed = false;    // the setting's value changed
    int before = 0;          // choices: the index before the change
};

// "enter", "keypad enter" and space whatever the pointer; "cursor-left"
// with the pointer inside the widget.
bool button_activated(const Widget& w, int code, const MenuKeys& keys, MenuPointer pointer);

// Advances on "enter", "keypad enter", space, "right" or a click inside;
// "left" goes back; wraps at both ends. Returns the index before.
int choice_input(Widget& w, int code, const MenuKeys& keys, MenuPointer pointer);

// "left"/"right" step; a click or drag inside, within 15 pixels of the
// track's ends, sets the value at the pointer; always within min..max.
void slider_input(Widget& w, int code, const MenuKeys& keys, MenuPointer pointer);

// Cursor keys, backspace, delete and printable characters.
void text_input(Widget& w, int code, const MenuKeys& keys);

// Any widget: the kind's reaction to the code.
WidgetInput widget_input(Widget& w, int code, const MenuKeys& keys, MenuPointer pointer);

// Index of the first widget whose hit rectangle holds the pointer, or -1.
int menu_hover(const Widget* widgets, int count, MenuPointer pointer);

// "down" adds one, "up" takes one; limited to 0..count-1.
int menu_move(int current, int code, int count, const MenuKeys& keys);

// The value a widget shows: a choice's label, a slider's "%.2f", the text.
std::string widget_value_text(const Widget& w);

struct Rgba {
    float r, g, b, a;
};
struct WidgetColours {
    Rgba box, text;
};
extern const WidgetColours COLOUR_LABEL;      // labels and titles
extern const WidgetColours COLOUR_ITEM;       // an ordinary item
extern const WidgetColours COLOUR_CURRENT;    // the item with the focus
extern const WidgetColours COLOUR_LIST_EVEN;  // list entries at even positions
extern const WidgetColours COLOUR_LIST_ODD;   // and at odd ones
// The colours of a widget's value box (or its only box).
const WidgetColours& widget_colours(const Widget& w, bool current);

// The menu keys from their control names; the window may be null.
struct Window;
MenuKeys menu_keys_resolve(Window* window);
