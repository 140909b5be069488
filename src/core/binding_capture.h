// Changing a binding from the "Customize Controls" menu: the player presses
// the new key or moves the new axis. While a capture watches, pressed
// events do nothing else; a named key binds, "esc" cancels, and an axis
// pulled past half way binds with the range of the way it was pulled.
#pragma once
#include "core/bindings.h"

#include <vector>

struct AxisHandle;
struct Window;

enum CaptureState {
    CAPTURE_IDLE,      // no capture
    CAPTURE_WATCHING,  // waiting for a key or an axis for `binding`
    CAPTURE_STATE_COUNT
};

enum CaptureEvent {
    CAPTURE_EV_START,        // a row was activated
    CAPTURE_EV_NAMED_KEY,    // a pressed control with a name, not "esc"
    CAPTURE_EV_NAMELESS_KEY, // a pressed control the platform cannot name
    CAPTURE_EV_ESC,          // "esc" pressed
    CAPTURE_EV_AXIS_PULLED,  // a watched axis past half way this tick
    CAPTURE_EV_AXES_QUIET,   // this tick's poll found no axis past half way
    CAPTURE_EVENT_COUNT
};

struct BindingCapture {
    CaptureState state = CAPTURE_IDLE;
    int binding = -1;                       // index being captured; -1 while idle
    std::vector<const char*> axis_names;    // every axis of the window, while watching
    std::vector<AxisHandle*> handles;       // one per name; null when failed or ignored
    int debug_level = 0;                    // 1+: the "Watching pots" lines
};

// The state a capture goes to on an event (the one table of transitions).
CaptureState capture_next_state(CaptureState state, CaptureEvent event);

// Starts capturing for bindings[index]: opens every axis of the window,
// leaving out (and closing) those resting past half way.
void capture_start(BindingCapture* capture, int index, Window* window, int debug_level);

// The key part: a pressed event while watching. Returns true when the event
// was consumed (every event with a non-zero value while watching).
bool capture_event(BindingCapture* capture, Binding bindings[BIND_COUNT], Window* window, int code,
                   bool pressed, int esc_code);

// The axis part, once per tick while watching.
void capture_poll(BindingCapture* capture, Binding bindings[BIND_COUNT]);

// Ends a capture without change, closing its handles (also at shutdown).
void capture_cancel(BindingCapture* capture);

// True while watching.
bool capture_running(const BindingCapture& capture);

// The menu's text for bindings[index]: "<<PRESS A KEY>>" while it is being
// captured, else binding_text.
void capture_binding_text(const BindingCapture& capture, const Binding bindings[BIND_COUNT], int index,
                          char* out, int size);
