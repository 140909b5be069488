/*
 * Holds the default bindings and turns key and axis state into control channels.
 * bindings_reset_defaults fills labels and default keys. bindings_from_config and
 * bindings_to_config move bindings to and from the settings, and bindings_resolve turns key names
 * into codes and opens named axes for a window. At run time binding_key_event sets key values, and
 * control_channels_sum reads axes and adds each binding into its channel with control_table's
 * sign.
 */
#include "core/bindings.h"

#include "files/config.h"
#include "platform/controls.h"
#include "platform/devices.h"

#include <cstdio>
#include <cstring>

namespace {

struct BindingDefault {
    const char* label;
    const char* config_key;
    const char* key;
};

// Indexed by binding number, so the order must match the BIND_ enum.
const BindingDefault defaults[BIND_COUNT] = {
    {"Throttle", "throttle_key", "x"},
    {"Front Brake", "front_brake_key", "c"},
    {"Rear Brake", "rear_brake_key", "v"},
    {"Left", "left_key", "left"},
    {"Right", "right_key", "right"},
    {"Clutch", "clutch_key", "z"},
    {"Upshift", "upshift_key", "up"},
    {"Downshift", "downshift_key", "down"},
    {"Sit/Dab", "dab_key", "right ctrl"},
    {"Back up", "back_up_key", "b"},
    {"Lean Forward", "lean_forward_key", "n"},
    {"Lean Backward", "lean_backward_key", "m"},
    {"Pause", "pause_key", "pause"},
    {"Step", "step_key", "."},
    {"Rewind", "rewind_key", "\\"},
    {"Skip", "skip_key", "/"},
    {"Previous Bike", "prev_key", "["},
    {"Next Bike", "next_key", "]"},
    {"Chat", "console_key", "t"},
    {"Screenshot", "screenshot_key", "s"},
};

// The control table: which binding feeds which channel with what scale.
struct TableEntry {
    int binding;
    int channel;
    float scale;
};

// Paired bindings cancel. For example, Left at 1 and Right at 0.3 steer 0.7, and both fully held
// steer 0. Lean forward counts negative.
const TableEntry control_table[] = {
    {BIND_LEFT, CHANNEL_STEER, +1},
    {BIND_RIGHT, CHANNEL_STEER, -1},
    {BIND_THROTTLE, CHANNEL_THROTTLE, +1},
    {BIND_FRONT_BRAKE, CHANNEL_FRONT_BRAKE, +1},
    {BIND_REAR_BRAKE, CHANNEL_REAR_BRAKE, +1},
    {BIND_UPSHIFT, CHANNEL_SHIFT, +1},
    {BIND_DOWNSHIFT, CHANNEL_SHIFT, -1},
    {BIND_CLUTCH, CHANNEL_CLUTCH, +1},
    {BIND_DAB, CHANNEL_DAB, +1},
    {BIND_BACK_UP, CHANNEL_BACK_UP, +1},
    {BIND_LEAN_FORWARD, CHANNEL_LEAN, -1},
    {BIND_LEAN_BACKWARD, CHANNEL_LEAN, +1},
};

}  // namespace

void bindings_reset_defaults(Binding b[BIND_COUNT])
{
    for (int i = 0; i < BIND_COUNT; i++) {
        Binding& x = b[i];
        // Clears everything, including the axis handle and value, before the defaults go in; the
        // range is 0 to 1.
        std::memset(&x, 0, sizeof x);
        x.label = defaults[i].label;
        x.config_key = defaults[i].config_key;
        x.default_key = defaults[i].key;
        std::snprintf(x.key_name, sizeof x.key_name, "%s", defaults[i].key);
        x.low = 0;
        x.high = 1;
    }
}

void bindings_resolve(Binding b[BIND_COUNT], Window* window)
{
    for (int i = 0; i < BIND_COUNT; i++) {
        Binding& x = b[i];
        x.key_code = 0;
        // Codes are recomputed on every call. A name the window cannot map (code 0 or less) leaves
        // the binding unbound as 0.
        if (x.key_name[0]) {
            int code = control_code(window, x.key_name);
            x.key_code = code > 0 ? code : 0;
        }
        // Axes already open, such as a handle kept from a capture, are not opened again.
        if (x.axis_name[0] && !x.axis)
            x.axis = axis_open(window, x.axis_name);
    }
}

void bindings_release(Binding b[BIND_COUNT])
{
    for (int i = 0; i < BIND_COUNT; i++) {
        if (b[i].axis)
            axis_close(b[i].axis);
        b[i].axis = nullptr;
    }
}

void binding_key_event(Binding b[BIND_COUNT], int code, bool pressed)
{
    for (int i = 0; i < BIND_COUNT; i++)
        if (b[i].key_code != 0 && b[i].key_code == code)
            b[i].value = pressed ? 1.0f : 0.0f;
}

int bindings_action_for(const Binding b[BIND_COUNT], int code)
{
    // Only bindings from BIND_PAUSE on are actions; the ones before it feed channels. The first
    // match is returned.
    for (int i = BIND_PAUSE; i < BIND_COUNT; i++)
        if (b[i].key_code != 0 && b[i].key_code == code)
            return i;
    return -1;
}

void control_channels_sum(Binding b[BIND_COUNT], ControlChannels* ch)
{
    for (float& v : ch->value)
        v = 0;
    // Each bound axis is read once per tick, after the tick's events.
    for (int i = 0; i < BIND_COUNT; i++)
        if (b[i].axis)
            binding_value(&b[i]);
    for (const TableEntry& e : control_table)
        ch->value[e.channel] += e.scale * b[e.binding].value;
}

float binding_axis_value(float r, float low, float high)
{
    // Maps linearly so that low gives 0 and high gives 1, then clamps. For example, with 0.0625 to
    // 0.9375, a reading of 0.5 gives 0.4375/0.875 = 0.5, and 0.03 clamps to 0. A zero span gives
    // 0.
    float span = high - low;
    float v = span != 0 ? (r - low) / span : 0;
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

float binding_value(Binding* b)
{
    if (b->axis)
        b->value = binding_axis_value(float(axis_read(b->axis)) / 32768.0f, b->low, b->high);
    return b->value;
}

void binding_set_key(Binding* b, const char* key_name)
{
    // Switching to a key drops any axis and closes its handle. key_code stays 0 until
    // bindings_resolve runs.
    std::snprintf(b->key_name, sizeof b->key_name, "%s", key_name ? key_name : "");
    b->key_code = 0;
    b->axis_name[0] = 0;
    if (b->axis)
        axis_close(b->axis);
    b->axis = nullptr;
    b->low = 0;
    b->high = 1;
    b->value = 0;
}

void binding_set_axis(Binding* b, const char* axis_name, AxisHandle* handle, float low, float high)
{
    b->key_name[0] = 0;
    b->key_code = 0;
    std::snprintf(b->axis_name, sizeof b->axis_name, "%s", axis_name ? axis_name : "");
    // A null handle (from config or the pad layout) is opened later by bindings_resolve. Passing
    // the handle already held keeps it open.
    if (b->axis && b->axis != handle)
        axis_close(b->axis);
    b->axis = handle;
    b->low = low;
    b->high = high;
    b->value = 0;
}

void binding_text(const Binding& b, char* out, int size)
{
    // A key name takes precedence over an axis. The sign of high tells which way the axis was
    // bound.
    if (b.key_name[0])
        std::snprintf(out, size_t(size), "%.1023s", b.key_name);
    else if (b.axis_name[0])
        std::snprintf(out, size_t(size), "%.1000s %s", b.axis_name, b.high >= 0 ? "(Positive)" : "(Negative)");
    else
        std::snprintf(out, size_t(size), "None");
}

void bindings_pad_layout(Binding b[BIND_COUNT], const char* device)
{
    char name[256];
    // Both helpers return the same buffer, which is safe only because each setter copies the name
    // before the next call.
    auto axis = [&](int n) {
        std::snprintf(name, sizeof name, "%.200s axis %d", device, n);
        return name;
    };
    auto button = [&](int n) {
        std::snprintf(name, sizeof name, "%.200s button %d", device, n);
        return name;
    };
    binding_set_axis(&b[BIND_THROTTLE], axis(PAD_AXIS_RIGHT_TRIGGER), nullptr, 0.0625f, 0.9375f);
    binding_set_axis(&b[BIND_FRONT_BRAKE], axis(PAD_AXIS_LEFT_TRIGGER), nullptr, 0.0625f, 0.9375f);
    // Left and Right share the left stick's X axis, with mirrored ranges.
    binding_set_axis(&b[BIND_LEFT], axis(PAD_AXIS_LEFT_X), nullptr, -0.0625f, -0.9375f);
    binding_set_axis(&b[BIND_RIGHT], axis(PAD_AXIS_LEFT_X), nullptr, 0.0625f, 0.9375f);
    binding_set_key(&b[BIND_UPSHIFT], button(PAD_BUTTON_RIGHT_SHOULDER));
    binding_set_key(&b[BIND_DOWNSHIFT], button(PAD_BUTTON_LEFT_SHOULDER));
}

void bindings_from_config(Binding b[BIND_COUNT])
{
    for (int i = 0; i < BIND_COUNT; i++) {
        const ConfigBinding* c = config_binding(b[i].config_key);
        if (!c)
            continue;
        // A missing entry keeps the current binding. An axis name wins over a key.
        if (!c->axis.empty())
            binding_set_axis(&b[i], c->axis.c_str(), nullptr, float(c->low), float(c->high));
        else
            binding_set_key(&b[i], c->key.c_str());
    }
}

void bindings_to_config(const Binding b[BIND_COUNT])
{
    // Every binding is written, including ones with empty key and axis names.
    for (int i = 0; i < BIND_COUNT; i++) {
        ConfigBinding c;
        c.key = b[i].key_name;
        c.axis = b[i].axis_name;
        c.low = b[i].low;
        c.high = b[i].high;
        config_set_binding(b[i].config_key, c);
    }
}
