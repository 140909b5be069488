// A game pad plugged in while the game runs, through SDL's virtual
// joystick: it is announced, an axis captured on "Customize Controls"
// drives the throttle, and pulling it out mid-race leaves the race going.
#include "core/binding_capture.h"
#include "core/bindings.h"
#include "core/session.h"
#include "files/config.h"
#include "physics/bike.h"
#include "platform/devices.h"
#include "platform/events.h"
#include "platform/window.h"
#include "test_support.h"
#include "track/track.h"
#include "ui/menu.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

class Gamepad : public ::testing::Test {
protected:
    Window* window = nullptr;
    int pad_index = -1;
    SDL_Joystick* pad = nullptr;
    Binding bindings[BIND_COUNT];
    BindingCapture capture;

    void SetUp() override
    {
        // Other tests' windows share the display and may take the focus;
        // the pad's motion must still reach this test.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        WindowRequest req{};
        req.title = "Kestrum test";
        req.width = 64;
        req.height = 48;
        req.flags = 24;
        req.depth_bits = 16;
        window = window_open(req);
        if (!window)
            GTEST_SKIP() << "no window can be opened here";
        bindings_reset_defaults(bindings);
        bindings_resolve(bindings, window);
        input_device_notices_take();
    }
    void TearDown() override
    {
        capture_cancel(&capture);
        bindings_release(bindings);
        if (pad)
            SDL_JoystickClose(pad);
        if (pad_index >= 0)
            SDL_JoystickDetachVirtual(pad_index);
        if (window)
            window_close(window);
    }
    // Handles pending window-system events (the pad's arrival, its motion).
    void pump()
    {
        InputEvent e;
        while (event_next(window, &e)) {
        }
    }
    void plug()
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Test Pad";
        pad_index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(pad_index, 0) << SDL_GetError();
        pad = SDL_JoystickOpen(pad_index);
        ASSERT_NE(pad, nullptr) << SDL_GetError();
        pump();
    }
    void unplug()
    {
        SDL_JoystickClose(pad);
        pad = nullptr;
        SDL_JoystickDetachVirtual(pad_index);
        pad_index = -1;
        pump();
    }
    void pull_axis(int axis, int value)
    {
        SDL_JoystickSetVirtualAxis(pad, axis, Sint16(value));
        pump();
    }
};

}  // namespace

TEST_F(Gamepad, CapturedAxisDrivesTheThrottleAndUnpluggingMidRaceKeepsTheRaceGoing)
{
    GameDataScope data;
    if (!data.ready)
        GTEST_SKIP() << "data set not built";
    plug();
    InputDevice* device = input_device_find("TestPad");
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->pad) << "a pad in SDL's mapping database gets the standard layout";
    std::vector<std::string> notices = input_device_notices_take();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "Game pad connected: TestPad");

    // "Customize Controls": activate the "Throttle" row, then pull the
    // right trigger.
    config_reset_defaults();
    Menu menu;
    menu.keys = menu_keys_resolve(window);
    menu.bindings = bindings;
    menu.capture = &capture;
    menu_open(&menu, SCREEN_CONTROLS);
    menu.current = menu_find_item(menu, "Throttle");
    MenuAction a = menu_input(&menu, menu.keys.enter);
    ASSERT_EQ(a.kind, MENU_ACT_CAPTURE);
    capture_start(&capture, a.binding, window, 0);
    capture_poll(&capture, bindings);
    EXPECT_TRUE(capture_running(capture));
    pull_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000);
    capture_poll(&capture, bindings);
    ASSERT_FALSE(capture_running(capture));
    char text[300];
    binding_text(bindings[BIND_THROTTLE], text, sizeof text);
    EXPECT_STREQ(text, "TestPad axis 5 (Positive)");

    // A race with the player on gate 1.
    ASSERT_TRUE(physics_world_init());
    auto session = std::make_unique<Session>();
    Session& s = *session;
    s.settings.track = "oakbasin";
    SessionParams params;
    params.lineup[0] = LINEUP_HUMAN;
    ASSERT_TRUE(session_start(&s, params));
    s.race.timing.clock = s.race.timing.start_tick;  // the gate has dropped
    Bike* bike = s.riders[0].bike;
    ASSERT_NE(bike, nullptr);
    const dReal* p0 = dBodyGetPosition(bike->body[BODY_FRAME]);
    double x0 = p0[0], z0 = p0[2];
    ControlChannels ch;
    pull_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    for (int t = 0; t < 3 * TICKS_PER_SECOND; t++) {
        if (t == 2 * TICKS_PER_SECOND)
            unplug();  // mid-race
        control_channels_sum(bindings, &ch);
        if (t == 0) {
            EXPECT_EQ(ch.value[CHANNEL_THROTTLE], 1);
        }
        bike_set_throttle(bike, ch.value[CHANNEL_THROTTLE]);
        bike_set_clutch(bike, clutch_engagement_step(bike_clutch(bike), ch.value[CHANNEL_CLUTCH]));
        simulation_tick(&s);
    }
    EXPECT_EQ(ch.value[CHANNEL_THROTTLE], 0) << "a pulled-out pad drives nothing";
    notices = input_device_notices_take();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "Game pad removed: TestPad");
    const dReal* p = dBodyGetPosition(bike->body[BODY_FRAME]);
    double moved = std::hypot(p[0] - x0, p[2] - z0);
    EXPECT_GT(moved, 20) << "the trigger rode the bike";
    // Plugged in again, the same binding works once more.
    plug();
    pull_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    // The pad's arrival and its motion may take a few pumps to come through.
    for (int i = 0; i < 250; i++) {
        control_channels_sum(bindings, &ch);
        if (ch.value[CHANNEL_THROTTLE] == 1)
            break;
        SDL_Delay(20);
        pull_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, i % 2 ? 32767 : 31000);  // both past the range's top
    }
    EXPECT_EQ(ch.value[CHANNEL_THROTTLE], 1);
    session_end(&s);
    physics_world_close();
}
