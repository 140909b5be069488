// Window messages, keyboard, mouse, joysticks and game controllers on SDL2,
// turned into the platform's timestamped events and device states.
#include "platform/sdl/sdl_internal.h"

#include "platform/controls.h"
#include "platform/devices.h"
#include "platform/events.h"
#include "platform/log.h"
#include "platform/scancodes.h"

#include <vector>

namespace {

// One SDL joystick or game controller behind an input device.
struct SdlDevice {
    // The instance id that SDL puts in every event for this device.
    SDL_JoystickID instance;
    SDL_Joystick* joystick;             // null for a game controller
    SDL_GameController* controller;     // null for a plain joystick
    InputDevice* device;
    // Hat h's up, right, down and left are buttons plain_buttons + 4h to + 4h + 3; with 12 plain
    // buttons, hat 1 uses buttons 16 to 19.
    int plain_buttons;                  // hats follow as four buttons each
};

// One entry per opened joystick or controller: add_joystick appends entries, and remove_joystick
// and sdl_input_close close and drop them.
std::vector<SdlDevice> sdl_devices;
InputDevice* mouse = nullptr;
InputDevice* cursor = nullptr;
bool sdl_input_started = false;

int64_t usec_of(ClockTime t)
{
    return t.sec * 1000000 + t.usec;
}

ClockTime time_of(int64_t us)
{
    return ClockTime{us / 1000000, int32_t(us % 1000000)};
}

// The kind must match as well as the instance. Joystick events for a device opened as a game
// controller therefore find nothing and are ignored, and only its standard-numbered controller
// events update it.
SdlDevice* device_for(SDL_JoystickID instance, bool controller)
{
    for (SdlDevice& d : sdl_devices)
        if (d.instance == instance && (d.controller != nullptr) == controller)
            return &d;
    return nullptr;
}

// The keyboard layout's name for a set-1 key, through SDL's key names.
const char* layout_name(int scan)
{
    // The game's set-1 code is turned into a USB HID usage, which SDL_Scancode values follow, and
    // then into the current layout's key; 0 means no mapping.
    int usage = scancode_to_usb_hid(scan);
    if (!usage)
        return nullptr;
    SDL_Keycode key = SDL_GetKeyFromScancode(SDL_Scancode(usage));
    if (key == SDLK_UNKNOWN)
        return nullptr;
    return SDL_GetKeyName(key);
}

// Keys that also type a control character, as the window system's own
// character messages would.
int typed_control(SDL_Scancode sc)
{
    switch (sc) {
    case SDL_SCANCODE_BACKSPACE: return 8;
    case SDL_SCANCODE_TAB: return 9;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_ESCAPE: return 27;
    case SDL_SCANCODE_DELETE: return 127;
    default: return 0;
    }
}

// Code points 1..255 of UTF-8 text become character events.
void queue_text(const char* text, ClockTime when)
{
    // Decodes UTF-8 by hand: the lead byte gives the number of continuation bytes and its own
    // payload bits.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned c = *p++;
        unsigned code = c;
        int more = 0;
        if (c >= 0xf0) {
            code = c & 0x07;
            more = 3;
        } else if (c >= 0xe0) {
            code = c & 0x0f;
            more = 2;
        } else if (c >= 0xc0) {
            code = c & 0x1f;
            more = 1;
        } else if (c >= 0x80) {
            continue;  // a stray continuation byte
        }
        // Example: bytes c3 a9 give 0x03, then (0x03 << 6) | 0x29 = 233, which is queued. The
        // sequence e2 82 ac decodes to 0x20ac and is dropped for being over 255. A sequence cut
        // short leaves more above 0, so nothing is queued and the next byte is read afresh.
        for (; more > 0 && (*p & 0xc0) == 0x80; more--)
            code = (code << 6) | (*p++ & 0x3f);
        if (more == 0 && code >= 1 && code <= 255)
            event_push(int(code), true, when);
    }
}

void mouse_button(const SDL_MouseButtonEvent& e, ClockTime when, ClockTime now)
{
    bool down = e.type == SDL_MOUSEBUTTONDOWN;
    int window_code = 0, device_button = -1;
    // Left, right and middle each queue a window control code and also a mouse device button. X1
    // and X2 give only device buttons 3 and 4, and any other button gives nothing.
    switch (e.button) {
    case SDL_BUTTON_LEFT: window_code = CONTROL_MOUSE_LEFT; device_button = 0; break;
    case SDL_BUTTON_RIGHT: window_code = CONTROL_MOUSE_RIGHT; device_button = 1; break;
    case SDL_BUTTON_MIDDLE: window_code = CONTROL_MOUSE_MIDDLE; device_button = 2; break;
    case SDL_BUTTON_X1: device_button = 3; break;
    case SDL_BUTTON_X2: device_button = 4; break;
    default: break;
    }
    if (window_code)
        event_push(window_code, down, when);
    if (device_button >= 0)
        input_device_button(mouse, device_button, down, when, now);
}

void joystick_hat(SdlDevice* d, int hat, Uint8 value, ClockTime when, ClockTime now)
{
    const Uint8 dirs[4] = {SDL_HAT_UP, SDL_HAT_RIGHT, SDL_HAT_DOWN, SDL_HAT_LEFT};
    // All four directions are sent on every hat change; input_device_button queues only those
    // whose state changed, so going from up to up-right queues just the right press.
    for (int i = 0; i < 4; i++)
        input_device_button(d->device, d->plain_buttons + hat * 4 + i, (value & dirs[i]) != 0, when,
                            now);
}

void add_joystick(int index, bool plugged);
void remove_joystick(SDL_JoystickID instance);

void handle(Window* win, const SDL_Event& e, ClockTime now, Uint32 ticks)
{
    // Every event in one batch is timed against the same now and ticks.
    ClockTime when = sdl_event_time(e.common.timestamp, now, ticks);
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // A key with no set-1 code (0) queues no key event, but it can still type a control
        // character.
        int scan = scancode_from_usb_hid(e.key.keysym.scancode);
        if (scan)
            event_push(CONTROL_KEY_BASE + scan, e.type == SDL_KEYDOWN, when);
        // Only presses type a character. The codes 8, 9, 13, 27 and 127 go onto the same queue as
        // typed text.
        int typed = e.type == SDL_KEYDOWN ? typed_control(e.key.keysym.scancode) : 0;
        if (typed)
            event_push(typed, true, when);
        break;
    }
    case SDL_TEXTINPUT:
        queue_text(e.text.text, when);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        mouse_button(e.button, when, now);
        break;
    case SDL_MOUSEMOTION:
        // The mouse's axes 0 and 1 collect relative motion for handles, while the cursor's axes
        // take the absolute window position.
        input_device_motion(mouse, 0, e.motion.xrel);
        input_device_motion(mouse, 1, e.motion.yrel);
        input_device_set_axis(cursor, 0, e.motion.x);
        input_device_set_axis(cursor, 1, e.motion.y);
        break;
    case SDL_MOUSEWHEEL:
        // Axis 2 is the wheel, scaled by 120 for each SDL wheel step.
        input_device_motion(mouse, 2, e.wheel.y * 120);
        break;
    case SDL_JOYAXISMOTION:
        if (SdlDevice* d = device_for(e.jaxis.which, false))
            input_device_set_axis(d->device, e.jaxis.axis, e.jaxis.value);
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        if (SdlDevice* d = device_for(e.jbutton.which, false))
            input_device_button(d->device, e.jbutton.button, e.type == SDL_JOYBUTTONDOWN, when, now);
        break;
    case SDL_JOYHATMOTION:
        if (SdlDevice* d = device_for(e.jhat.which, false))
            joystick_hat(d, e.jhat.hat, e.jhat.value, when, now);
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (SdlDevice* d = device_for(e.caxis.which, true))
            input_device_set_axis(d->device, e.caxis.axis, e.caxis.value);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (SdlDevice* d = device_for(e.cbutton.which, true))
            input_device_button(d->device, e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN, when,
                                now);
        break;
    case SDL_JOYDEVICEADDED:
        // Comes for pads too, and for the devices found at start-up (which
        // are known by then and skipped).
        add_joystick(e.jdevice.which, true);
        break;
    case SDL_JOYDEVICEREMOVED:
        remove_joystick(e.jdevice.which);
        break;
    case SDL_WINDOWEVENT:
        // close_queued limits each batch to one close event, even when a window close and SDL_QUIT
        // both arrive; pump clears the flag when each batch starts.
        if (e.window.event == SDL_WINDOWEVENT_CLOSE && !win->close_queued) {
            // The window stays open: the game decides what a close means.
            win->close_queued = true;
            event_push(CONTROL_CLOSE, true, when);
        } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            // Stored as the GL drawable's size in pixels.
            SDL_GL_GetDrawableSize(win->sdl, &win->width, &win->height);
            log_printf("WM_SIZE message %dx%d\n", win->width, win->height);
        }
        break;
    case SDL_QUIT:
        if (!win->close_queued) {
            win->close_queued = true;
            event_push(CONTROL_CLOSE, true, when);
        }
        break;
    default:
        break;
    }
}

void pump(Window* win)
{
    // Only the window that SDL has open is pumped; any other window gets nothing.
    if (win != sdl_open_window())
        return;
    SDL_PumpEvents();
    // One reading of both clocks per batch keeps the batch's order.
    ClockTime now = clock_now();
    // Truncated to 32 bits to match the 32-bit event timestamps that sdl_event_time compares it
    // with.
    Uint32 ticks = Uint32(SDL_GetTicks64());
    win->close_queued = false;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        handle(win, e, now, ticks);
}

bool instance_known(SDL_JoystickID instance)
{
    for (const SdlDevice& d : sdl_devices)
        if (d.instance == instance)
            return true;
    return false;
}

// Pads known to SDL's mapping database open as game controllers, with the
// standard axis and button numbering; anything else as a raw joystick.
void add_joystick(int index, bool plugged)
{
    // Skips an index that no longer exists and any instance already opened, which is how the added
    // events for start-up devices are dropped.
    if (index < 0 || index >= SDL_NumJoysticks() || instance_known(SDL_JoystickGetDeviceInstanceID(index)))
        return;
    SdlDevice d{};
    const char* name = nullptr;
    int axes = 0, buttons = 0;
    if (SDL_IsGameController(index)) {
        d.controller = SDL_GameControllerOpen(index);
        if (!d.controller)
            return;
        d.instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(d.controller));
        name = SDL_GameControllerName(d.controller);
        axes = SDL_CONTROLLER_AXIS_MAX;
        // The counts come from SDL's fixed controller enums rather than from the physical pad, and
        // a controller has no hat buttons, so plain_buttons equals buttons.
        buttons = d.plain_buttons = SDL_CONTROLLER_BUTTON_MAX;
    } else {
        d.joystick = SDL_JoystickOpen(index);
        if (!d.joystick)
            return;
        d.instance = SDL_JoystickInstanceID(d.joystick);
        name = SDL_JoystickName(d.joystick);
        axes = SDL_JoystickNumAxes(d.joystick);
        d.plain_buttons = SDL_JoystickNumButtons(d.joystick);
        buttons = d.plain_buttons + 4 * SDL_JoystickNumHats(d.joystick);
    }
    d.device = input_device_add(name ? name : "Joystick", axes, buttons, false);
    // Current positions are read so that absolute axes are right before the first motion event;
    // the loop runs to the clamped axis_count.
    for (int a = 0; a < d.device->axis_count; a++) {
        int value = d.controller ? SDL_GameControllerGetAxis(d.controller, SDL_GameControllerAxis(a))
                                 : SDL_JoystickGetAxis(d.joystick, a);
        input_device_set_axis(d.device, a, value);
    }
    d.device->platform = d.controller ? static_cast<void*>(d.controller) : d.joystick;
    d.device->pad = d.controller != nullptr;
    log_printf("%s: %d axes, %d buttons\n", d.device->name.c_str(), d.device->axis_count,
               d.device->button_count);
    sdl_devices.push_back(d);
    if (plugged)
        input_device_notice((d.controller ? "Game pad connected: " : "Joystick connected: ") + d.device->name);
}

void remove_joystick(SDL_JoystickID instance)
{
    for (size_t i = 0; i < sdl_devices.size(); i++) {
        // Taken as a copy because the entry is erased below.
        SdlDevice d = sdl_devices[i];
        if (d.instance != instance)
            continue;
        input_device_notice((d.controller ? "Game pad removed: " : "Joystick removed: ") + d.device->name);
        // input_device_remove queues releases for held buttons and frees the device; the SDL
        // handles are closed afterwards.
        input_device_remove(d.device);
        if (d.controller)
            SDL_GameControllerClose(d.controller);
        if (d.joystick)
            SDL_JoystickClose(d.joystick);
        // Returns at the first match; instance_known keeps instances unique in the list.
        sdl_devices.erase(sdl_devices.begin() + long(i));
        return;
    }
}

}  // namespace

ClockTime sdl_event_time(Uint32 stamp, ClockTime now, Uint32 ticks)
{
    // Example: stamp 1000 and ticks 1250 give -250 ms, so the event is timed at now minus 0.25 s.
    // Across the wrap, stamp 0xfffffff0 and ticks 0x10 give -32 ms. A stamp after the tick reading
    // is clamped to now.
    int32_t ago_ms = int32_t(stamp - ticks);  // modular: survives the 49-day wrap
    if (ago_ms > 0)
        ago_ms = 0;
    return time_of(usec_of(now) + int64_t(ago_ms) * 1000);
}

void sdl_input_open(Window* win)
{
    log_printf("DirectInput roll call...\n");
    // Three relative axes (x, y and wheel, as handle feeds them) and five buttons.
    mouse = input_device_add("Mouse", 3, 5, true);
    // If the subsystem fails, only the mouse and the cursor exist.
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0) {
        sdl_input_started = true;
        int count = SDL_NumJoysticks();
        for (int i = 0; i < count; i++)
            add_joystick(i, false);
    } else {
        log_printf("No game devices: %s\n", SDL_GetError());
    }
    log_printf("End of DirectInput roll call\n");
    cursor = input_device_add("cursor", 2, 0, false);
    // Set before the first positions are stored, so window pixels are not clamped; the current
    // position is read so the cursor is right before any motion arrives.
    cursor->pointer = true;
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    input_device_set_axis(cursor, 0, x);
    input_device_set_axis(cursor, 1, y);
    controls_define_aliases();
    controls_set_layout_names(layout_name);
    SDL_StartTextInput();
    // Installed last, so event_next pumps only once every device is set up.
    event_set_pump(pump);
    (void)win;
}

void sdl_input_close()
{
    // The pump is removed first, so no message can reach devices that are about to be freed.
    event_set_pump(nullptr);
    SDL_StopTextInput();
    for (SdlDevice& d : sdl_devices) {
        if (d.controller)
            SDL_GameControllerClose(d.controller);
        if (d.joystick)
            SDL_JoystickClose(d.joystick);
    }
    sdl_devices.clear();
    // This also frees the mouse and cursor devices, so their pointers are cleared next.
    input_devices_clear();
    mouse = cursor = nullptr;
    controls_set_layout_names(nullptr);
    if (sdl_input_started)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    sdl_input_started = false;
}
