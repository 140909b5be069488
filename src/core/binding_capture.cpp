/*
 * Runs a capture of one binding row. capture_start records the row, opens each of the window's
 * axes except those resting past half way, and enters watching. While watching, capture_event
 * takes pressed keys (esc cancels, a named key binds) and capture_poll, once per tick, binds the
 * axis pulled farthest past half way. Every ending goes through finish, which closes the remaining
 * handles, moves the state through the transitions table and clears the row index.
 */
#include "core/binding_capture.h"

#include "platform/controls.h"
#include "platform/devices.h"
#include "platform/log.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// One row of the state table: the state before, the event, and the state after.
struct Transition {
    CaptureState from;
    CaptureEvent event;
    CaptureState to;
};

// Anything not listed leaves the state as it is.
const Transition transitions[] = {
    {CAPTURE_IDLE, CAPTURE_EV_START, CAPTURE_WATCHING},
    {CAPTURE_WATCHING, CAPTURE_EV_START, CAPTURE_WATCHING},  // another row: watch for that one
    {CAPTURE_WATCHING, CAPTURE_EV_NAMED_KEY, CAPTURE_IDLE},
    {CAPTURE_WATCHING, CAPTURE_EV_ESC, CAPTURE_IDLE},
    {CAPTURE_WATCHING, CAPTURE_EV_AXIS_PULLED, CAPTURE_IDLE},
};

// Closes every open handle and empties both lists, which are always kept the same length.
void close_handles(BindingCapture* c)
{
    for (AxisHandle*& h : c->handles) {
        if (h)
            axis_close(h);
        h = nullptr;
    }
    c->handles.clear();
    c->axis_names.clear();
}

// Handles are closed before the row index is reset to -1, and the state comes from the table, not
// set directly.
void finish(BindingCapture* c, CaptureEvent ev)
{
    close_handles(c);
    c->state = capture_next_state(c->state, ev);
    c->binding = -1;
    if (c->debug_level >= 1)
        log_printf("Done watching pots\n");
}

// The idle state takes only a start.
void idle_start(BindingCapture* c, int index, Window* window)
{
    // The row is recorded before the axes are opened, so the menu shows it as being captured.
    c->binding = index;
    if (c->debug_level >= 1)
        log_printf("Watching pots\n");
    c->axis_names = axis_names(window);
    // handles[i] pairs with axis_names[i]; entries stay null for axes that fail to open or are
    // left out.
    c->handles.assign(c->axis_names.size(), nullptr);
    for (size_t i = 0; i < c->axis_names.size(); i++) {
        const char* name = c->axis_names[i];
        AxisHandle* h = axis_open(window, name);
        // Raw readings span ±32768, so 16384 is half way. An axis already resting past half way,
        // such as a trigger held at one end, would bind on the first poll, so it is closed and
        // left out.
        if (h && std::abs(axis_read(h)) > 16384) {
            axis_close(h);
            if (c->debug_level >= 1)
                log_printf("\t%s Ignored (not centered)\n", name);
            continue;
        }
        c->handles[i] = h;
        if (c->debug_level >= 1)
            log_printf("\t%s %s\n", name, h ? "Ok" : "Failed");
    }
    // Entered from idle or from watching (a restart); both lead to watching.
    c->state = capture_next_state(c->state, CAPTURE_EV_START);
}

// Watching: keys end it (a named one binds), axes past half way bind.
bool watching_key(BindingCapture* c, Binding* b, Window* window, int code, int esc_code)
{
    if (code == esc_code) {
        finish(c, CAPTURE_EV_ESC);
        return true;
    }
    const char* name = control_name(window, code);
    // A key the platform cannot name is consumed, but watching goes on.
    if (!name || !name[0])
        return true;  // CAPTURE_EV_NAMELESS_KEY: ignored, still watching
    binding_set_key(b, name);
    // binding_set_key clears key_code, so the code is stored after it.
    b->key_code = code;
    finish(c, CAPTURE_EV_NAMED_KEY);
    return true;
}

void watching_poll(BindingCapture* c, Binding* b)
{
    int best = -1;
    double best_abs = 0, best_reading = 0;
    for (size_t i = 0; i < c->handles.size(); i++) {
        if (!c->handles[i])
            continue;
        double r = axis_read(c->handles[i]) / 32768.0;
        // Keeps the reading farthest from centre; on a tie the earlier axis wins.
        if (best < 0 || std::fabs(r) > best_abs) {
            best = int(i);
            best_abs = std::fabs(r);
            best_reading = r;
        }
    }
    // The pull must be strictly past 0.5.
    if (best < 0 || best_abs <= 0.5)
        return;  // CAPTURE_EV_AXES_QUIET
    AxisHandle* h = c->handles[size_t(best)];
    c->handles[size_t(best)] = nullptr;  // the binding keeps this one open
    bool positive = best_reading > 0;
    // The pull's sign chooses the range. For example, a reading of -24576 is -0.75, so the binding
    // gets -0.0625 to -0.9375. A later reading of -0.5 then maps to 0.5.
    binding_set_axis(b, c->axis_names[size_t(best)], h, positive ? 0.0625f : -0.0625f,
                     positive ? 0.9375f : -0.9375f);
    finish(c, CAPTURE_EV_AXIS_PULLED);
}

}  // namespace

CaptureState capture_next_state(CaptureState state, CaptureEvent event)
{
    // A linear scan where the first matching row wins.
    for (const Transition& t : transitions)
        if (t.from == state && t.event == event)
            return t.to;
    return state;
}

void capture_start(BindingCapture* c, int index, Window* window, int debug_level)
{
    // An out-of-range row is ignored and any running capture goes on.
    if (index < 0 || index >= BIND_COUNT)
        return;
    // Starting again while watching closes the earlier handles before the new set is opened.
    if (c->state == CAPTURE_WATCHING)
        close_handles(c);
    c->debug_level = debug_level;
    idle_start(c, index, window);
}

bool capture_event(BindingCapture* c, Binding bindings[BIND_COUNT], Window* window, int code, bool pressed,
                   int esc_code)
{
    // Releases, and everything while idle, return false so the caller handles them normally.
    if (c->state != CAPTURE_WATCHING || !pressed)
        return false;
    return watching_key(c, &bindings[c->binding], window, code, esc_code);
}

void capture_poll(BindingCapture* c, Binding bindings[BIND_COUNT])
{
    if (c->state == CAPTURE_WATCHING)
        watching_poll(c, &bindings[c->binding]);
}

void capture_cancel(BindingCapture* c)
{
    if (c->state == CAPTURE_WATCHING)
        finish(c, CAPTURE_EV_ESC);
}

bool capture_running(const BindingCapture& c)
{
    return c.state == CAPTURE_WATCHING;
}

void capture_binding_text(const BindingCapture& c, const Binding bindings[BIND_COUNT], int index, char* out,
                          int size)
{
    // Only the row being captured shows the prompt; other rows keep their normal text.
    if (c.state == CAPTURE_WATCHING && c.binding == index)
        std::snprintf(out, size_t(size), "<<PRESS A KEY>>");
    else
        binding_text(bindings[index], out, size);
}
