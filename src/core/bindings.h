// The player's 20 bindings (keys or calibrated axes), the control table
// that feeds the nine control channels from the first twelve, and the
// per-tick channel sums.
#pragma once

struct AxisHandle;
struct Window;

enum BindingIndex {
    BIND_THROTTLE, BIND_FRONT_BRAKE, BIND_REAR_BRAKE, BIND_LEFT, BIND_RIGHT, BIND_CLUTCH,
    BIND_UPSHIFT, BIND_DOWNSHIFT, BIND_DAB, BIND_BACK_UP, BIND_LEAN_FORWARD, BIND_LEAN_BACKWARD,
    BIND_PAUSE, BIND_STEP, BIND_REWIND, BIND_SKIP, BIND_PREV, BIND_NEXT, BIND_CHAT, BIND_SCREENSHOT,
    BIND_COUNT
};

enum Channel {
    CHANNEL_STEER, CHANNEL_THROTTLE, CHANNEL_FRONT_BRAKE, CHANNEL_REAR_BRAKE, CHANNEL_SHIFT,
    CHANNEL_CLUTCH, CHANNEL_DAB, CHANNEL_BACK_UP, CHANNEL_LEAN, CHANNEL_COUNT
};

// A binding has a key, or an axis, or neither; never both.
struct Binding {
    const char* label;        // shown on the menu; never null
    const char* config_key;   // "throttle_key", ...; never null
    const char* default_key;  // key name bound by default; never null
    char key_name[128];       // bound key, "" for none (then key_code is 0)
    int key_code;             // resolved code, 0 when none or unresolvable
    char axis_name[256];      // bound axis "<device> axis <n>", "" for none
    AxisHandle* axis;         // open axis or null; null whenever axis_name is ""
    float low, high;          // calibration: raw readings giving 0 and 1; low != high
    float value;              // 0..1: last key state, or the axis value of this tick
};

// Per-tick sums of every bound control, channel by channel.
struct ControlChannels {
    float value[CHANNEL_COUNT];
};

// The bindings with their labels and default keys (unresolved).
void bindings_reset_defaults(Binding bindings[BIND_COUNT]);

// Resolves every key name to its code (0 when the name is unknown) and
// opens every axis; the window may be null for keys.
void bindings_resolve(Binding bindings[BIND_COUNT], Window* window);

// The bindings as the configuration holds them (key names and axis names
// with their ranges, unresolved), and back: the configuration is read at
// start-up and written at shutdown.
void bindings_from_config(Binding bindings[BIND_COUNT]);
void bindings_to_config(const Binding bindings[BIND_COUNT]);

// Closes the axis handles.
void bindings_release(Binding bindings[BIND_COUNT]);

// Records a key event in every binding bound to that code (one key may
// drive several bindings).
void binding_key_event(Binding bindings[BIND_COUNT], int code, bool pressed);

// An axis reading r (-1..1) through a calibration range: 0 at low, 1 at
// high, limited to 0..1.
float binding_axis_value(float r, float low, float high);

// The value a binding feeds its channel this tick: the last key state, or
// for an axis binding its reading through the calibration range.
float binding_value(Binding* binding);

// Binds a key by name (the code is resolved later); drops any axis.
void binding_set_key(Binding* binding, const char* key_name);

// Binds an axis with its calibration range; drops any key. The handle
// (may be null) becomes the binding's; its previous handle is closed.
void binding_set_axis(Binding* binding, const char* axis_name, AxisHandle* handle, float low, float high);

// The menu's text for a binding: the key name, "<axis> (Positive)" or
// "<axis> (Negative)", or "None". (A binding being captured shows
// "<<PRESS A KEY>>" instead; see binding_capture.h.)
void binding_text(const Binding& binding, char* out, int size);

// A game pad's natural layout, bound in place of the keys it replaces:
// right trigger throttle, left trigger front brake, left stick steering,
// shoulder buttons shift. The device uses the pad numbering of axes
// (0 left x, 4 left trigger, 5 right trigger) and buttons (9 left
// shoulder, 10 right shoulder).
void bindings_pad_layout(Binding bindings[BIND_COUNT], const char* device_name);

enum { PAD_AXIS_LEFT_X = 0, PAD_AXIS_LEFT_TRIGGER = 4, PAD_AXIS_RIGHT_TRIGGER = 5,
       PAD_BUTTON_LEFT_SHOULDER = 9, PAD_BUTTON_RIGHT_SHOULDER = 10 };

// Which action binding (pause .. screenshot) a code triggers, or -1.
int bindings_action_for(const Binding bindings[BIND_COUNT], int code);

// Reads the bound axes into the bindings' values with their calibration,
// then sums the control table into the channels.
void control_channels_sum(Binding bindings[BIND_COUNT], ControlChannels* channels);
