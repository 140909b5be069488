/*
 * Keeps the program's list of input devices, their axis and button states, and the handles that
 * read their axes. Each device gets a unique name and a 15-bit id that is neither 0 nor another
 * device's id. The window system side then feeds in motion, positions and button changes, and each
 * button change becomes a queued event whose code is built from that id. Axis handles hold the
 * device id rather than a pointer, so a handle outlives its device and reads 0 while no device has
 * that id. Relative axes collect motion only while a handle is open, and each read zeroes them.
 */
#include "platform/devices.h"

#include "platform/controls.h"
#include "platform/events.h"
#include "platform/log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Owns every device: input_device_add creates each one with new, and input_device_remove or
// input_devices_clear deletes it.
std::vector<InputDevice*> device_list;
std::vector<std::string> notices;

// Microseconds on the platform clock; {2, 500000} gives 2500000.
int64_t usec_of(ClockTime t)
{
    return t.sec * 1000000 + t.usec;
}

// Inverse of usec_of for non-negative values: 2500000 gives {2, 500000}.
ClockTime time_of(int64_t us)
{
    return ClockTime{us / 1000000, int32_t(us % 1000000)};
}

bool id_taken(int id)
{
    // Id 0 would give device buttons the codes of typed characters and keys.
    return id == 0 || input_device_by_id(id) != nullptr;
}

bool axis_valid(const InputDevice* d, int axis)
{
    return d && axis >= 0 && axis < d->axis_count;
}

}  // namespace

// Worked example for "ab": s1 = 97 from 'a' at position 0, s2 = 98 from 'b', so the id is 97 + 256
// * 98 = 25185, which the mask leaves unchanged.
int device_id_for_name(const char* name)
{
    unsigned s1 = 0, s2 = 0;
    for (int i = 0; name[i]; i++) {
        unsigned c = static_cast<unsigned char>(name[i]);
        if (i % 2 == 0)
            s1 = (s1 + c) & 0xffff;
        else
            s2 = (s2 + c) & 0xff;
    }
    return int((s1 + 256 * s2) & 0x7fff);
}

InputDevice* input_device_add(const char* product_name, int axes, int buttons, bool relative)
{
    std::string base;
    // A null product name gives an empty base.
    for (const char* p = product_name ? product_name : ""; *p; p++)
        if (*p != ' ' && *p != '.')
            base += *p;
    std::string name = base;
    // A second "Mouse" becomes "Mouse#2" and a third "Mouse#3"; n counts up until the name is
    // unused.
    for (int n = 2; input_device_find(name.c_str()); n++) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "#%d", n);
        name = base + suffix;
    }
    InputDevice* d = new InputDevice;
    d->name = name;
    d->id = device_id_for_name(name.c_str());
    // Probes upward, wrapping within 15 bits; if 0x7fff is taken, the next try is 0, which
    // id_taken rejects, then 1.
    while (id_taken(d->id))
        d->id = (d->id + 1) & 0x7fff;
    d->axis_count = std::clamp(axes, 0, int(DEVICE_MAX_AXES));
    d->button_count = std::clamp(buttons, 0, int(DEVICE_MAX_BUTTONS));
    d->relative = relative;
    // Sized to the clamped counts, so the axis_valid and button_count checks keep every index
    // inside these vectors.
    d->axes.assign(size_t(d->axis_count), 0);
    d->buttons.assign(size_t(d->button_count), 0);
    device_list.push_back(d);
    return d;
}

void input_devices_clear()
{
    for (InputDevice* d : device_list) {
        log_printf("Killing %s\n", d->name.c_str());
        // Reported in milliseconds.
        if (d->adjusted)
            log_printf("Timestamp adjustment was %d\n", int(d->stamp_adjust_us / 1000));
        delete d;
    }
    device_list.clear();
}

void input_device_remove(InputDevice* d)
{
    auto it = std::find(device_list.begin(), device_list.end(), d);
    if (it == device_list.end())
        return;
    ClockTime now = clock_now();
    // Held buttons are released first so that each release is queued and the game does not see the
    // button stuck down; now is used as both the stamp and the limit.
    for (int b = 0; b < d->button_count; b++)
        if (d->buttons[size_t(b)])
            input_device_button(d, b, false, now, now);
    log_printf("Killing %s\n", d->name.c_str());
    // Erased before it is deleted, so no look-up can return the freed device.
    device_list.erase(it);
    delete d;
}

void input_device_notice(const std::string& line)
{
    notices.push_back(line);
}

std::vector<std::string> input_device_notices_take()
{
    std::vector<std::string> out;
    // The swap hands over the collected lines and leaves the list empty in one step.
    out.swap(notices);
    return out;
}

InputDevice* input_device_find(const char* name)
{
    for (InputDevice* d : device_list)
        if (d->name == name)
            return d;
    return nullptr;
}

InputDevice* input_device_by_id(int id)
{
    for (InputDevice* d : device_list)
        if (d->id == id)
            return d;
    return nullptr;
}

const std::vector<InputDevice*>& input_devices()
{
    return device_list;
}

void input_device_motion(InputDevice* d, int axis, int delta)
{
    // Motion arriving while no handle is open is dropped, so a fresh handle does not read old
    // movement.
    if (axis_valid(d, axis) && d->refs > 0)
        d->axes[size_t(axis)] += delta;
}

void input_device_set_axis(InputDevice* d, int axis, int value)
{
    if (!axis_valid(d, axis))
        return;
    if (!d->pointer)
        value = std::clamp(value, -int(AXIS_LIMIT), int(AXIS_LIMIT));
    d->axes[size_t(axis)] = value;
}

void input_device_button(InputDevice* d, int button, bool pressed, ClockTime stamp, ClockTime now)
{
    if (!d || button < 0 || button >= d->button_count)
        return;
    // The device's stamp is moved by the adjustment. If it is still ahead of now, the adjustment
    // grows by the excess. Example: adjust 0, stamp 5.010 s, now 5.000 s gives adjust 10000 us and
    // t = 5.000 s, so a later stamp of 6.010 s becomes 6.000 s.
    int64_t t = usec_of(stamp) - d->stamp_adjust_us;
    int64_t limit = usec_of(now);
    if (t > limit) {
        d->stamp_adjust_us += t - limit;
        d->adjusted = true;
        t = limit;
    }
    uint8_t& state = d->buttons[size_t(button)];
    // A repeat of the current state queues nothing, although any adjustment above still sticks.
    if (state == uint8_t(pressed))
        return;
    state = uint8_t(pressed);
    // Buttons past 255 have no control code.
    if (button <= 255)
        event_push((d->id << CONTROL_DEVICE_SHIFT) + button, pressed, time_of(t));
}

AxisHandle* axis_open(Window*, const char* name)
{
    if (!name)
        return nullptr;
    name = alias_lookup(name);
    char device[64];
    int axis = -1, used = 0;
    // %63[^.] reads up to the first full stop. %n records how much was consumed, so the name[used]
    // test rejects trailing text; "Mouse.axis[2]" gives device "Mouse" and axis 2.
    bool parsed = std::sscanf(name, "%63[^.].axis[%d]%n", device, &axis, &used) == 2 &&
                  used > 0 && name[used] == '\0';
    // Reset so that the second form is not judged by a count left from the first attempt.
    used = 0;
    if (!parsed)
        parsed = std::sscanf(name, "%63s axis %d%n", device, &axis, &used) == 2 && used > 0 &&
                 name[used] == '\0';
    if (!parsed)
        return nullptr;
    InputDevice* d = input_device_find(device);
    if (!axis_valid(d, axis))
        return nullptr;
    // The first handle on a relative device starts from zero, discarding whatever an earlier
    // handle left unread.
    if (d->refs++ == 0 && d->relative)
        std::fill(d->axes.begin(), d->axes.end(), 0);  // start reading afresh
    return new AxisHandle{d->id, axis};
}

int axis_read(AxisHandle* h)
{
    if (!h)
        return 0;
    // Looked up by id on every read, so a removed device reads 0 and a device re-added with the
    // same id is found again.
    InputDevice* d = input_device_by_id(h->device_id);
    if (!axis_valid(d, h->axis))
        return 0;
    int& value = d->axes[size_t(h->axis)];
    if (!d->relative)
        return value;
    // Read and reset: two reads with no motion between them give the motion, then 0.
    int motion = value;
    value = 0;
    return motion;
}

void axis_close(AxisHandle* h)
{
    if (!h)
        return;
    InputDevice* d = input_device_by_id(h->device_id);
    // A device re-added under the same id starts at 0 refs; this check keeps the count from going
    // below 0 when an older handle closes.
    if (d && d->refs > 0)
        d->refs--;
    delete h;
}

std::vector<const char*> axis_names(Window*)
{
    std::vector<const char*> names;
    for (const InputDevice* d : device_list) {
        for (int a = 0; a < d->axis_count; a++) {
            char text[256];
            // The name is capped at 200 characters so the whole line fits the 256-byte buffer.
            std::snprintf(text, sizeof text, "%.200s axis %d", d->name.c_str(), a);
            names.push_back(name_intern(text));
        }
    }
    return names;
}
