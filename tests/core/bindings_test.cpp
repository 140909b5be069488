/*
 * Tests key and axis bindings: the dead-zone mapping of axis readings, summing bindings into
 * control channels, capturing a new binding from a key or an axis pull, the capture state table
 * and the pad layout. Each test starts from fresh default bindings resolved against two devices
 * added in SetUp. TearDown cancels any capture, releases the bindings, removes the devices and
 * empties the main event queue, so no binding, device or event leaks into the next test.
 */
#include "core/binding_capture.h"
#include "core/bindings.h"
#include "platform/controls.h"
#include "platform/devices.h"
#include "platform/events.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Passed to capture_event as the key that cancels a capture.
const int ESC = CONTROL_KEY_BASE + 1;

std::string text_of(const Binding& b)
{
    char out[1100];
    binding_text(b, out, sizeof out);
    return out;
}

// Fresh default bindings resolved against a stick and a pad made up here.
class Bindings : public ::testing::Test {
protected:
    Binding b[BIND_COUNT];
    BindingCapture capture;
    InputDevice* stick = nullptr;
    InputDevice* pad = nullptr;

    void SetUp() override
    {
        aliases_clear();
        controls_define_aliases();
        input_devices_clear();
        stick = input_device_add("Stick", 3, 4, false);
        pad = input_device_add("Pad", 6, 15, false);
        bindings_reset_defaults(b);
        // Both devices are added before resolving, so the defaults are resolved with them present.
        bindings_resolve(b, nullptr);
    }
    void TearDown() override
    {
        capture_cancel(&capture);
        bindings_release(b);
        input_devices_clear();
        event_queue_clear(event_queue_main());
    }
};

}  // namespace

TEST_F(Bindings, AxisValueHasADeadZoneAndSaturates)
{
    struct Case { float r, low, high, want; };
    // The reading is mapped linearly between low and high: (0.5 - 0.0625) / (0.9375 - 0.0625) =
    // 0.5. Readings past high give 1, readings below low give 0, a negative range mirrors this,
    // and a positive reading on a negative range gives 0.
    const Case cases[] = {
        {0.0f, 0.0625f, 0.9375f, 0},      {0.06f, 0.0625f, 0.9375f, 0},
        {0.5f, 0.0625f, 0.9375f, 0.5f},   {0.95f, 0.0625f, 0.9375f, 1},
        {-0.06f, -0.0625f, -0.9375f, 0},  {-0.5f, -0.0625f, -0.9375f, 0.5f},
        {-1.0f, -0.0625f, -0.9375f, 1},   {0.5f, -0.0625f, -0.9375f, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(binding_axis_value(c.r, c.low, c.high), c.want, 1e-6) << c.r << " " << c.low;
}

TEST_F(Bindings, OneKeyBoundTwiceDrivesBothChannels)
{
    // The expected throttle value shows the default throttle key is also "x", so a single press
    // drives both channels.
    binding_set_key(&b[BIND_FRONT_BRAKE], "x");
    bindings_resolve(b, nullptr);
    binding_key_event(b, control_code(nullptr, "x"), true);
    ControlChannels ch;
    control_channels_sum(b, &ch);
    EXPECT_EQ(ch.value[CHANNEL_THROTTLE], 1);
    EXPECT_EQ(ch.value[CHANNEL_FRONT_BRAKE], 1);
}

TEST_F(Bindings, CaptureSkipsAnAxisRestingAtFullDeflectionAndBindsAnother)
{
    // The axis is set before capture starts; a capture that counted a resting axis as a pull would
    // bind it immediately.
    input_device_set_axis(stick, 2, -32767);  // a throttle lever at rest at one end
    capture_start(&capture, BIND_THROTTLE, nullptr, 0);
    ASSERT_TRUE(capture_running(capture));
    capture_poll(&capture, b);
    EXPECT_TRUE(capture_running(capture)) << "the resting lever must not bind";
    input_device_set_axis(stick, 1, 20000);
    capture_poll(&capture, b);
    ASSERT_FALSE(capture_running(capture));
    EXPECT_STREQ(b[BIND_THROTTLE].axis_name, "Stick axis 1");
    EXPECT_STREQ(b[BIND_THROTTLE].key_name, "");
    EXPECT_EQ(b[BIND_THROTTLE].key_code, 0);
    EXPECT_EQ(text_of(b[BIND_THROTTLE]), "Stick axis 1 (Positive)");
    // The captured handle stays open and drives the channel.
    ControlChannels ch;
    input_device_set_axis(stick, 1, 32767);
    control_channels_sum(b, &ch);
    EXPECT_EQ(ch.value[CHANNEL_THROTTLE], 1);
    // 1000 / 32767 is about 0.03, below the 0.0625 low end, so the channel reads 0.
    input_device_set_axis(stick, 1, 1000);  // inside the dead zone
    control_channels_sum(b, &ch);
    EXPECT_EQ(ch.value[CHANNEL_THROTTLE], 0);
}

TEST_F(Bindings, ANegativePullBindsTheNegativeRange)
{
    capture_start(&capture, BIND_LEFT, nullptr, 0);
    input_device_set_axis(pad, 0, -30000);
    // Both axes move within one poll; the pad's 30000 exceeds 20000, so the pad wins. Its negative
    // pull gives the range with low and high negated.
    input_device_set_axis(stick, 0, 20000);  // smaller: the largest pull wins
    capture_poll(&capture, b);
    ASSERT_FALSE(capture_running(capture));
    EXPECT_FLOAT_EQ(b[BIND_LEFT].low, -0.0625f);
    EXPECT_FLOAT_EQ(b[BIND_LEFT].high, -0.9375f);
    EXPECT_EQ(text_of(b[BIND_LEFT]), "Pad axis 0 (Negative)");
}

TEST_F(Bindings, CaptureKeys)
{
    int v = CONTROL_KEY_BASE + 47;
    // A typed character has no name: ignored, the capture keeps watching.
    capture_start(&capture, BIND_THROTTLE, nullptr, 0);
    char row[64];
    capture_binding_text(capture, b, BIND_THROTTLE, row, sizeof row);
    EXPECT_STREQ(row, "<<PRESS A KEY>>");
    // A typed character is consumed (true) but does not end the capture.
    EXPECT_TRUE(capture_event(&capture, b, nullptr, 'v', true, ESC));
    EXPECT_TRUE(capture_running(capture));
    EXPECT_FALSE(capture_event(&capture, b, nullptr, v, false, ESC)) << "releases pass";
    EXPECT_TRUE(capture_event(&capture, b, nullptr, v, true, ESC));
    EXPECT_FALSE(capture_running(capture));
    EXPECT_STREQ(b[BIND_THROTTLE].key_name, "V");
    EXPECT_EQ(b[BIND_THROTTLE].key_code, v);
    // An axis binding is dropped for a key; "esc" changes nothing.
    binding_set_axis(&b[BIND_CLUTCH], "Stick axis 0", axis_open(nullptr, "Stick axis 0"), 0.0625f, 0.9375f);
    capture_start(&capture, BIND_CLUTCH, nullptr, 0);
    // The cancel key is consumed and ends the capture without replacing the axis binding.
    EXPECT_TRUE(capture_event(&capture, b, nullptr, ESC, true, ESC));
    EXPECT_FALSE(capture_running(capture));
    EXPECT_STREQ(b[BIND_CLUTCH].axis_name, "Stick axis 0");
    capture_start(&capture, BIND_CLUTCH, nullptr, 0);
    // A named key replaces an axis binding and leaves the axis handle null.
    capture_event(&capture, b, nullptr, CONTROL_MOUSE_RIGHT, true, ESC);
    EXPECT_STREQ(b[BIND_CLUTCH].key_name, "Mouse Right");
    EXPECT_EQ(b[BIND_CLUTCH].axis, nullptr);
    EXPECT_EQ(text_of(b[BIND_CLUTCH]), "Mouse Right");
}

TEST_F(Bindings, TransitionTable)
{
    // A named key while idle changes nothing. Nameless keys and quiet axes keep watching, and only
    // an axis pull ends it here.
    EXPECT_EQ(capture_next_state(CAPTURE_IDLE, CAPTURE_EV_NAMED_KEY), CAPTURE_IDLE);
    EXPECT_EQ(capture_next_state(CAPTURE_IDLE, CAPTURE_EV_START), CAPTURE_WATCHING);
    EXPECT_EQ(capture_next_state(CAPTURE_WATCHING, CAPTURE_EV_NAMELESS_KEY), CAPTURE_WATCHING);
    EXPECT_EQ(capture_next_state(CAPTURE_WATCHING, CAPTURE_EV_AXES_QUIET), CAPTURE_WATCHING);
    EXPECT_EQ(capture_next_state(CAPTURE_WATCHING, CAPTURE_EV_AXIS_PULLED), CAPTURE_IDLE);
}

TEST_F(Bindings, PadLayoutDrivesThrottleSteeringAndShifts)
{
    bindings_pad_layout(b, "Pad");
    bindings_resolve(b, nullptr);
    EXPECT_STREQ(b[BIND_THROTTLE].key_name, "");
    EXPECT_EQ(text_of(b[BIND_LEFT]), "Pad axis 0 (Negative)");
    EXPECT_EQ(text_of(b[BIND_UPSHIFT]), "Pad button 10");
    EXPECT_EQ(text_of(b[BIND_REAR_BRAKE]), "v") << "keys the pad does not replace stay";
    input_device_set_axis(pad, PAD_AXIS_RIGHT_TRIGGER, 32767);
    input_device_set_axis(pad, PAD_AXIS_LEFT_X, -32767);
    // The button's code is the pad's device id shifted by CONTROL_DEVICE_SHIFT plus the button
    // index.
    binding_key_event(b, (pad->id << CONTROL_DEVICE_SHIFT) + PAD_BUTTON_RIGHT_SHOULDER, true);
    ControlChannels ch;
    control_channels_sum(b, &ch);
    EXPECT_EQ(ch.value[CHANNEL_THROTTLE], 1);
    EXPECT_EQ(ch.value[CHANNEL_FRONT_BRAKE], 0);
    EXPECT_EQ(ch.value[CHANNEL_STEER], 1);
    EXPECT_EQ(ch.value[CHANNEL_SHIFT], 1);
    // A pad pulled out reads nothing.
    input_devices_clear();
    control_channels_sum(b, &ch);
    EXPECT_EQ(ch.value[CHANNEL_THROTTLE], 0);
}
