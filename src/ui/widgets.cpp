/*
 * Turns menu keys, typed characters and pointer clicks or drags into edits of the ConfigSetting a
 * widget points to, and reports whether anything changed. widget_input picks the handler by kind,
 * snapshots the setting's value first and compares it afterwards. The handlers rely on state left
 * by the layout (the hit rectangle and the slider's track ends) and on the widget's own cursor and
 * insert mode. menu_keys_resolve runs first; any key it leaves at 0 is treated as absent.
 * menu_hover and menu_move choose the current widget, and widget_value_text and widget_colours
 * give the drawing code its text and colours.
 */
#include "ui/widgets.h"

#include "files/config.h"
#include "platform/controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// COLOUR_CURRENT reverses the usual scheme with a light box and black text, so the focused item
// stands out from the dark translucent boxes of the others.
const WidgetColours COLOUR_LABEL = {{0, 0, 0, 0.25f}, {0.9f, 0.9f, 0.9f, 1}};
const WidgetColours COLOUR_ITEM = {{0.5f, 0.5f, 0.5f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}};
const WidgetColours COLOUR_CURRENT = {{0.9f, 0.9f, 0.9f, 0.8f}, {0, 0, 0, 1}};
const WidgetColours COLOUR_LIST_EVEN = {{0.3f, 0.3f, 0.3f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}};
const WidgetColours COLOUR_LIST_ODD = {{0.2f, 0.2f, 0.2f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}};

namespace {

// An unresolved key is 0, so testing it first stops code 0 from counting as enter.
bool is_enter(int code, const MenuKeys& k)
{
    return (k.enter && code == k.enter) || (k.keypad_enter && code == k.keypad_enter);
}

// Both bounds are strict, so a rectangle left at its all-zero default never holds the pointer.
bool is_click_inside(const Widget& w, int code, const MenuKeys& k, MenuPointer p)
{
    return k.cursor_left && code == k.cursor_left && hit_rect_contains(w.hit, p.x, p.y);
}

bool is_key(int code, int key)
{
    return key != 0 && code == key;
}

}  // namespace

// Points on an edge miss: with x0 = 10 and x1 = 20, x = 10 misses and x = 11 hits.
bool hit_rect_contains(const HitRect& r, int x, int y)
{
    return r.x0 < x && x < r.x1 && r.y0 < y && y < r.y1;
}

bool button_activated(const Widget& w, int code, const MenuKeys& keys, MenuPointer pointer)
{
    return is_enter(code, keys) || code == CHAR_SPACE || is_click_inside(w, code, keys, pointer);
}

// Adding n before subtracting keeps the operand of % non-negative, so it wraps. With n = 3, left
// from 0 gives (0 + 2) % 3 = 2, and right from 2 gives 0.
int choice_input(Widget& w, int code, const MenuKeys& keys, MenuPointer pointer)
{
    ConfigSetting* s = w.setting;
    if (!s || s->choices.empty())
        return 0;
    int before = s->choice_value;
    int n = int(s->choices.size());
    int next = before;
    if (is_enter(code, keys) || code == CHAR_SPACE || is_key(code, keys.right) ||
        is_click_inside(w, code, keys, pointer))
        next = (before + 1) % n;
    else if (is_key(code, keys.left))
        next = (before + n - 1) % n;
    // The value is written even when no key matched, in which case it is unchanged; the caller
    // detects a change by comparing it with the returned index.
    s->choice_value = next;
    return before;
}

void slider_input(Widget& w, int code, const MenuKeys& keys, MenuPointer pointer)
{
    ConfigSetting* s = w.setting;
    if (!s)
        return;
    double v = s->slider_value;
    if (is_key(code, keys.left)) {
        v -= s->step;
    } else if (is_key(code, keys.right)) {
        v += s->step;
    } else if ((is_key(code, keys.cursor_left) || code == MENU_DRAG_CODE) &&
               hit_rect_contains(w.hit, pointer.x, pointer.y) && pointer.x >= w.track_left - 15 &&
               pointer.x <= w.track_right + 15 && w.track_right > w.track_left) {
        // The pointer's fraction of the track is snapped to the step grid from min. With min 0,
        // max 1, step 0.25, track 100..300 and pointer 180: f = 0.4, floor(1.6 + 0.5) = 2, v =
        // 0.5. The track_right > track_left test rules out division by zero.
        double f = (pointer.x - w.track_left) / double(w.track_right - w.track_left);
        v = std::floor(f * (s->max - s->min) / s->step + 0.5) * s->step + s->min;
    } else {
        // Unrelated codes return before the clamp and leave the value as it was.
        return;
    }
    s->slider_value = std::clamp(v, s->min, s->max);
}

void text_input(Widget& w, int code, const MenuKeys& keys)
{
    ConfigSetting* s = w.setting;
    if (!s)
        return;
    std::string& t = s->text_value;
    int len = int(t.size());
    // The text may be shorter than a stored cursor, so the cursor is clamped before any edit uses
    // it.
    w.cursor = std::clamp(w.cursor, 0, len);
    if (is_key(code, keys.left)) {
        w.cursor = std::max(0, w.cursor - 1);
    } else if (is_key(code, keys.right)) {
        w.cursor = std::min(len, w.cursor + 1);
    } else if (code == CHAR_BACKSPACE) {
        if (w.cursor > 0) {
            t.erase(size_t(w.cursor - 1), 1);
            w.cursor--;
        }
    } else if (code == CHAR_DELETE) {
        if (w.cursor < len)
            t.erase(size_t(w.cursor), 1);
    } else if (code == CHAR_TAB || (code >= CHAR_SPACE && code < CHAR_DELETE) || (code >= 160 && code <= 255)) {
        if (w.cursor >= s->max_length)
            return;
        char c = char(code);
        if (w.insert) {
            // A full field takes nothing more: what was typed stays.
            if (len >= s->max_length)
                return;
            t.insert(size_t(w.cursor), 1, c);
        } else if (w.cursor < len) {
            // In overwrite mode the character under the cursor is replaced; at the end of the text
            // the character is appended.
            t[size_t(w.cursor)] = c;
        } else {
            t.push_back(c);
        }
        w.cursor++;
    }
}

WidgetInput widget_input(Widget& w, int code, const MenuKeys& keys, MenuPointer pointer)
{
    WidgetInput r;
    switch (w.kind) {
    case WIDGET_BUTTON:
    case WIDGET_BINDING:
        r.activated = button_activated(w, code, keys, pointer);
        break;
    case WIDGET_CHOICE:
        r.before = choice_input(w, code, keys, pointer);
        r.changed = w.setting && w.setting->choice_value != r.before;
        // A choice that changed also counts as activated. Sliders and text fields never activate,
        // and buttons and binding rows never report a change.
        r.activated = r.changed;
        break;
    case WIDGET_SLIDER: {
        double before = w.setting ? w.setting->slider_value : 0;
        slider_input(w, code, keys, pointer);
        r.changed = w.setting && w.setting->slider_value != before;
        break;
    }
    case WIDGET_TEXT: {
        // A copy is taken because text_input edits the string in place.
        std::string before = w.setting ? w.setting->text_value : std::string();
        text_input(w, code, keys);
        r.changed = w.setting && w.setting->text_value != before;
        break;
    }
    }
    return r;
}

int menu_hover(const Widget* widgets, int count, MenuPointer pointer)
{
    // Array order decides overlaps. Blank list entries are skipped so empty rows cannot be
    // hovered.
    for (int i = 0; i < count; i++)
        if (!widgets[i].blank && hit_rect_contains(widgets[i].hit, pointer.x, pointer.y))
            return i;
    return -1;
}

int menu_move(int current, int code, int count, const MenuKeys& keys)
{
    if (is_key(code, keys.down))
        current++;
    else if (is_key(code, keys.up))
        current--;
    // There is no wrap: up from 0 gives -1, which is clamped to 0. With count 0, max(0, -1) keeps
    // the result at 0.
    return std::clamp(current, 0, std::max(0, count - 1));
}

std::string widget_value_text(const Widget& w)
{
    const ConfigSetting* s = w.setting;
    if (!s)
        return std::string();
    char buf[64];
    switch (w.kind) {
    case WIDGET_CHOICE:
        return s->choices.empty() ? std::string() : s->choices[size_t(s->choice_value)];
    case WIDGET_SLIDER:
        // For example, 0.5 is shown as "0.50". Buttons and binding rows show nothing.
        std::snprintf(buf, sizeof buf, "%.2f", s->slider_value);
        return buf;
    case WIDGET_TEXT:
        return s->text_value;
    default:
        return std::string();
    }
}

const WidgetColours& widget_colours(const Widget& w, bool current)
{
    // Focus takes precedence over the alternating list colours.
    if (current)
        return COLOUR_CURRENT;
    if (w.list_row >= 0)
        return w.list_row % 2 == 0 ? COLOUR_LIST_EVEN : COLOUR_LIST_ODD;
    return COLOUR_ITEM;
}

MenuKeys menu_keys_resolve(Window* window)
{
    auto code = [&](const char* name) {
        int c = control_code(window, name);
        // Non-positive codes become 0, which is_key and is_enter treat as no key.
        return c > 0 ? c : 0;
    };
    MenuKeys k;
    k.up = code("up");
    k.down = code("down");
    k.left = code("left");
    k.right = code("right");
    k.enter = code("enter");
    k.keypad_enter = code("keypad enter");
    k.esc = code("esc");
    k.pause = code("pause");
    k.cursor_left = code("cursor-left");
    k.cursor_right = code("cursor-right");
    k.page_up = code("page up");
    k.page_down = code("page down");
    return k;
}
