/*
 * These tests drive a Menu through menu_input with key codes and check the screen it shows, the
 * focused item, the settings it changes and the MenuAction it returns. Each test gets a menu that
 * points at the fixture's own bindings array and capture, with three tracks loaded. Settings live
 * in the shared configuration and are read back through config_choice_label, config_text and
 * config_slider. The defaults are restored both before and after each test, so a setting one test
 * changes never reaches the next.
 */
#include "core/binding_capture.h"
#include "core/bindings.h"
#include "core/roster.h"
#include "files/config.h"
#include "files/stream.h"
#include "platform/controls.h"
#include "platform/devices.h"
#include "race/series.h"
#include "ui/menu.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

// The menu holds raw pointers to the bindings and capture members, so both stay valid for as long
// as the fixture does.
class MenuTest : public ::testing::Test {
protected:
    Menu menu;
    Binding bindings[BIND_COUNT];
    BindingCapture capture;

    void SetUp() override
    {
        // The aliases are rebuilt and the configuration and bindings reset before the menu keys
        // are resolved, so every test starts from the same key map.
        aliases_clear();
        controls_define_aliases();
        config_reset_defaults();
        bindings_reset_defaults(bindings);
        menu.keys = menu_keys_resolve(nullptr);
        menu.bindings = bindings;
        menu.capture = &capture;
        // ShortListPageGoesFromItsLastEntryToNextPage relies on these three names, with "Quarry"
        // at index 2.
        menu_set_tracks(&menu, {"Oak Basin", "Saltmarsh", "Quarry"}, 0);
    }
    // The slot rotation, server names and bike graphics set by the tests live in the shared
    // configuration, so they are cleared here as well as in SetUp.
    void TearDown() override { config_reset_defaults(); }

    MenuAction press(int code) { return menu_input(&menu, code); }
    // A failed ASSERT_GE returns only from this helper, so the test goes on with the old focus and
    // its next check fails instead.
    void focus(const char* label)
    {
        int i = menu_find_item(menu, label);
        ASSERT_GE(i, 0) << label;
        menu.current = i;
    }
    // menu.current has to be a valid index into items when this is called.
    std::string current_label() const { return menu.items[size_t(menu.current)].label; }
};

}  // namespace

// Space activates a button just as enter does, and opening a screen puts the focus on its first
// item.
TEST_F(MenuTest, EscOpensTheMainMenuAndButtonsMoveBetweenScreens)
{
    menu_toggle(&menu);
    ASSERT_EQ(menu.screen, SCREEN_MAIN);
    std::vector<std::string> labels;
    for (const Widget& w : menu.items)
        labels.push_back(w.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"New Race", "Playback Race", "Points Series", "Time Trial",
                                                "Multiplayer", "Bike Setup", "Graphics/Sound Setup",
                                                "Customize Controls", "Quit"}));
    focus("Bike Setup");
    press(CHAR_SPACE);
    EXPECT_EQ(menu.screen, SCREEN_BIKE_SETUP);
    EXPECT_EQ(menu.current, 0);
    focus("Suspension and Gearing");
    press(menu.keys.enter);
    EXPECT_EQ(menu.screen, SCREEN_SUSPENSION);
    press(menu.keys.enter);  // "Back to Bike Setup Menu" has the focus
    EXPECT_EQ(menu.screen, SCREEN_BIKE_SETUP);
    // The toggle hides the menu even when a sub-screen, not the main menu, is showing.
    menu_toggle(&menu);
    EXPECT_FALSE(menu_shown(menu));
}

// Up on the first item and down on the last leave the focus where it is; nothing wraps.
TEST_F(MenuTest, FocusHoldsAtTheEnds)
{
    menu_open(&menu, SCREEN_STABILITY);
    press(menu.keys.up);
    EXPECT_EQ(menu.current, 0);
    int last = int(menu.items.size()) - 1;
    menu.current = last;
    press(menu.keys.down);
    EXPECT_EQ(menu.current, last);
    EXPECT_EQ(current_label(), "Landing Damping Factor");
}

// With three tracks, the entries after "Quarry" are blank, so down goes straight to "Next Page"
// and up comes back to "Quarry".
TEST_F(MenuTest, ShortListPageGoesFromItsLastEntryToNextPage)
{
    menu_open(&menu, SCREEN_NEW_RACE);
    focus("Track");
    press(menu.keys.enter);
    ASSERT_EQ(menu.screen, SCREEN_LIST);
    EXPECT_STREQ(menu_screen_title(menu), "Choose Track");
    focus("Quarry");
    press(menu.keys.down);
    EXPECT_EQ(current_label(), "Next Page");
    press(menu.keys.up);
    EXPECT_EQ(current_label(), "Quarry");
    press(menu.keys.enter);
    EXPECT_EQ(menu.screen, SCREEN_NEW_RACE);
    // The chosen entry's index becomes the track choice: "Quarry" is entry 2.
    EXPECT_EQ(menu.track.choice_value, 2);
}

// Pages hold 20 entries, so 45 tracks fill page 0 (0 to 19), page 1 (20 to 39) and page 2 (40 to
// 44); the third "Next Page" finds no page 3 and leaves list_page at 2.
TEST_F(MenuTest, ListPagesHoldTwentyEntries)
{
    std::vector<std::string> many;
    for (int i = 0; i < 45; i++)
        many.push_back("Track " + std::to_string(i));
    menu_set_tracks(&menu, many, 0);
    menu_open(&menu, SCREEN_TIME_TRIAL);
    focus("Track");
    // Space opens the track list just as enter does.
    press(CHAR_SPACE);
    focus("Next Page");
    press(menu.keys.enter);
    press(menu.keys.enter);
    press(menu.keys.enter);  // past the last page: stays there
    EXPECT_EQ(menu.list_page, 2);
    // Entries start at item 2, so item 2 is the first entry on page 2, "Track 40", and item 7
    // would be track 45, which does not exist, so it is blank.
    EXPECT_EQ(menu.items[2].label, "Track 40");
    EXPECT_TRUE(menu.items[7].blank);
    // Item 3 is the second entry on page 2, "Track 41", and choosing it stores 41 and goes back to
    // the screen that opened the list.
    menu.current = 3;
    press(menu.keys.enter);
    EXPECT_EQ(menu.screen, SCREEN_TIME_TRIAL);
    EXPECT_EQ(menu.track.choice_value, 41);
}

// 23 demos fill page 0 with demo0 to demo19 and leave three entries and seventeen blanks on page
// 1.
TEST_F(MenuTest, PlaybackRaceListsTheDemosByPageAndPlaysTheOneChosen)
{
    std::vector<std::string> demos;
    for (int i = 0; i < 23; i++)
        demos.push_back("demo" + std::to_string(i));
    menu_set_demos(&menu, demos);
    menu_toggle(&menu);
    focus("Playback Race");
    press(menu.keys.enter);
    ASSERT_EQ(menu.screen, SCREEN_PLAYBACK);
    EXPECT_STREQ(menu_screen_title(menu), "Playback Race");
    focus("Playback Mode");
    // Right steps the "Playback Mode" choice forward from its default to "Race Against".
    press(menu.keys.right);
    EXPECT_STREQ(config_choice_label("playback_mode"), "Race Against");
    focus("Next Page");
    press(menu.keys.enter);
    // Changing the page keeps the focus on "Next Page".
    EXPECT_EQ(current_label(), "Next Page");
    press(menu.keys.up);
    EXPECT_EQ(current_label(), "demo22") << "the short page's blank entries are passed over";
    MenuAction a = press(menu.keys.enter);
    EXPECT_EQ(a.kind, MENU_ACT_PLAY_DEMO);
    // The action carries the demo's index in the whole list, not its place on the page.
    EXPECT_EQ(a.demo, 22);
    EXPECT_FALSE(menu_shown(menu));

    // With no demos every entry is blank and nothing plays.
    menu_set_demos(&menu, {});
    menu_open(&menu, SCREEN_PLAYBACK);
    focus("Prev Page");
    press(menu.keys.down);
    EXPECT_EQ(current_label(), "Next Page");
    // The item just after "Prev Page" is the first entry slot, which is blank with no demos.
    menu.current = menu_find_item(menu, "Prev Page") + 1;
    EXPECT_EQ(press(menu.keys.enter).kind, MENU_ACT_NONE);
    EXPECT_EQ(menu.screen, SCREEN_PLAYBACK);
}

// "Start" returns MENU_ACT_START_RACE and closes the menu; the line-up is 40 gates, read through
// menu_lineup and kept as the slot00 to slot39 choices.
TEST_F(MenuTest, StartClosesTheMenuAndRotatesTheLineUp)
{
    menu_open(&menu, SCREEN_NEW_RACE);
    focus("Start");
    MenuAction a = press(menu.keys.enter);
    EXPECT_EQ(a.kind, MENU_ACT_START_RACE);
    EXPECT_FALSE(menu_shown(menu));
    int lineup[40];
    menu_lineup(lineup);
    EXPECT_EQ(lineup[19], LINEUP_HUMAN);
    EXPECT_EQ(lineup[17], LINEUP_ROBOT);
    // Rotating by one moves each gate's rider up a slot, so the human at index 19 ends up in
    // slot20; rotating by -1 undoes it.
    menu_rotate_lineup(1);
    EXPECT_STREQ(config_choice_label("slot20"), "Human");  // "Gate 21"
    EXPECT_STREQ(config_choice_label("slot19"), "Robot");
    menu_rotate_lineup(-1);
    menu_lineup(lineup);
    EXPECT_EQ(lineup[19], LINEUP_HUMAN);
    // The rider in slot39 wraps around to slot00 on a forward rotation.
    config_set_choice("slot39", "Robot (2 stroke)");
    menu_rotate_lineup(1);
    EXPECT_STREQ(config_choice_label("slot00"), "Robot (2 stroke)");
}

// Each of the 100 left presses changes "stability" and returns MENU_ACT_APPLY_SETUP and the 101st
// does not, so the default sits exactly 100 steps above 0.
TEST_F(MenuTest, StabilityAppliesPresetsAndStarOpensTheAdvancedScreen)
{
    menu_open(&menu, SCREEN_BIKE_SETUP);
    focus("Stability");
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(press(menu.keys.left).kind, MENU_ACT_APPLY_SETUP);
    EXPECT_EQ(press(menu.keys.left).kind, MENU_ACT_NONE);  // held at 0
    // The preset at 0 also sets the roll limit angle to 90 and turns direct steering on.
    EXPECT_EQ(config_slider("stability"), 0);
    EXPECT_EQ(config_slider("roll_limit_angle"), 90);
    EXPECT_EQ(config_slider("direct_steering"), 1);
    press('*');
    EXPECT_EQ(menu.screen, SCREEN_STABILITY);
}

// The graphics source gives each bike the choices "default" and the bike's name followed by "
// red".
TEST_F(MenuTest, BikeChangeResetsItsGraphics)
{
    config_set_bike_graphics_source([](const char* bike) {
        return std::vector<std::string>{"default", std::string(bike) + " red"};
    });
    config_set_choice_index("bike_texture", 1);
    menu_open(&menu, SCREEN_BIKE_SETUP);
    focus("Bike");
    // Changing the bike rebuilds the "bike_texture" choices for the new bike and puts the texture
    // back on index 0.
    EXPECT_EQ(press(menu.keys.right).kind, MENU_ACT_RIDER_INFO);
    EXPECT_STREQ(config_choice_label("bike_texture"), "default");
    EXPECT_EQ(config_find("bike_texture")->choices[1], std::string(config_choice_label("bike")) + " red");
    // The gear choices open their list on "enter" and step on "right".
    focus("Bike Graphics");
    EXPECT_EQ(press(menu.keys.right).kind, MENU_ACT_RIDER_INFO);
    press(menu.keys.enter);
    EXPECT_EQ(menu.screen, SCREEN_LIST);
    EXPECT_STREQ(menu_screen_title(menu), "Choose Bike Graphics");
    focus("Cancel");
    press(menu.keys.enter);
    EXPECT_EQ(menu.screen, SCREEN_BIKE_SETUP);
    // The source is shared state, so it is removed before the test ends.
    config_set_bike_graphics_source(nullptr);
}

// The controls screen has one item before the binding rows, so binding b is at item 1 + b.
TEST_F(MenuTest, BindingRowsStartACaptureOnEnterOrClick)
{
    menu_open(&menu, SCREEN_CONTROLS);
    ASSERT_EQ(menu.items.size(), size_t(1 + BIND_COUNT));
    focus("Front Brake");
    // Space does not start a capture on a binding row; only enter or a click does.
    EXPECT_EQ(press(CHAR_SPACE).kind, MENU_ACT_NONE);
    MenuAction a = press(menu.keys.enter);
    EXPECT_EQ(a.kind, MENU_ACT_CAPTURE);
    EXPECT_EQ(a.binding, BIND_FRONT_BRAKE);
    // Hit rectangles are set by menu_layout, so it runs before the pointer is aimed at the centre
    // of the "Screenshot" row.
    menu_layout(&menu, 1280, 720);
    const Widget& row = menu.items[size_t(1 + BIND_SCREENSHOT)];
    menu.pointer = {(row.hit.x0 + row.hit.x1) / 2, (row.hit.y0 + row.hit.y1) / 2};
    // cursor_left is the click code here: the click on the row starts its capture and also moves
    // the focus to it.
    a = press(menu.keys.cursor_left);
    EXPECT_EQ(a.binding, BIND_SCREENSHOT);
    EXPECT_EQ(menu.current, 1 + BIND_SCREENSHOT);
}

// What the player captures on "Customize Controls" is in the configuration
// written at shutdown and drives the bike again after a restart.
TEST_F(MenuTest, CapturedBindingsSurviveARestart)
{
    // XDG_DATA_HOME points at a scratch directory so that config_save and config_load use it, and
    // data_paths_reset makes the new value take effect.
    EnvGuard home("XDG_DATA_HOME", test_scratch_dir("bindings-restart").c_str());
    data_paths_reset();
    input_devices_clear();
    InputDevice* pad = input_device_add("Pad", 6, 15, false);
    // Each row is captured the way the game does it: the menu returns MENU_ACT_CAPTURE for the row
    // and capture_start begins recording that binding.
    auto capture_row = [&](const char* label) {
        menu_open(&menu, SCREEN_CONTROLS);
        focus(label);
        MenuAction a = press(menu.keys.enter);
        ASSERT_EQ(a.kind, MENU_ACT_CAPTURE) << label;
        capture_start(&capture, a.binding, nullptr, 0);
    };
    int w = control_code(nullptr, "w");
    capture_row("Throttle");
    // A press and release of "w" while the capture runs records the key for "Throttle".
    capture_event(&capture, bindings, nullptr, w, true, menu.keys.esc);
    capture_event(&capture, bindings, nullptr, w, false, menu.keys.esc);
    capture_row("Left");
    // Pushing axis 0 of the pad to -30000 records the negative direction for "Left"; the axis goes
    // back to 0 before the capture is checked.
    input_device_set_axis(pad, 0, -30000);
    capture_poll(&capture, bindings);
    input_device_set_axis(pad, 0, 0);
    ASSERT_FALSE(capture_running(capture));

    // Shutdown writes the configuration; a new run reads it.
    bindings_to_config(bindings);
    ASSERT_TRUE(config_save());
    // The restart sequence: release the old bindings, restore defaults, load the saved
    // configuration, then rebuild and resolve the bindings from it.
    bindings_release(bindings);
    config_reset_defaults();
    bindings_reset_defaults(bindings);
    ASSERT_TRUE(config_load());
    bindings_from_config(bindings);
    bindings_resolve(bindings, nullptr);

    char text[1100];
    capture_binding_text(capture, bindings, BIND_LEFT, text, sizeof text);
    EXPECT_STREQ(text, "Pad axis 0 (Negative)");
    ControlChannels ch;
    // "w" and the old throttle key are both held, so a throttle of 1 alone cannot show which key
    // drives it; the check after "w" is released does.
    binding_key_event(bindings, w, true);
    binding_key_event(bindings, control_code(nullptr, "x"), true);  // the old throttle key
    input_device_set_axis(pad, 0, -32767);
    control_channels_sum(bindings, &ch);
    EXPECT_EQ(ch.value[CHANNEL_THROTTLE], 1);
    EXPECT_EQ(ch.value[CHANNEL_STEER], 1);
    binding_key_event(bindings, w, false);
    // The axis moves from full left to -2000, inside the dead zone, so steering drops to 0 along
    // with the throttle.
    input_device_set_axis(pad, 0, -2000);  // within the dead zone
    control_channels_sum(bindings, &ch);
    EXPECT_EQ(ch.value[CHANNEL_THROTTLE], 0) << "\"x\" no longer drives the throttle";
    EXPECT_EQ(ch.value[CHANNEL_STEER], 0);
    bindings_release(bindings);
    input_devices_clear();
    data_paths_reset();
}

// Each "Connect" adds server_name to the history, newest first; a name equal to the newest entry
// is not added again, so three connects leave two entries and an empty third.
TEST_F(MenuTest, MultiplayerConnectsRemembersServersAndStepsThroughThem)
{
    menu_open(&menu, SCREEN_MULTIPLAYER);
    EXPECT_EQ(current_label(), "Back to Main Menu");
    for (const char* name : {"alpha.example", "beta.example:19801", "beta.example:19801"}) {
        config_set_text("server_name", name);
        focus("Connect");
        EXPECT_EQ(press(menu.keys.enter).kind, MENU_ACT_CONNECT);
    }
    EXPECT_EQ(menu.server_history.names[0], "beta.example:19801") << "the same name again is not a new entry";
    EXPECT_EQ(menu.server_history.names[1], "alpha.example");
    EXPECT_EQ(menu.server_history.names[2], "");
    focus("Request Restart");
    EXPECT_EQ(press(CHAR_SPACE).kind, MENU_ACT_REQUEST_RESTART);

    // "up" and "down" in the field step through the history, then move the focus.
    focus("Server");
    config_set_text("server_name", "typing");
    // Up in the "Server" field replaces its text with the next older history entry, starting from
    // the newest; once past the oldest, the focus moves up and the text stays.
    press(menu.keys.up);
    EXPECT_STREQ(config_text("server_name"), "beta.example:19801");
    press(menu.keys.up);
    EXPECT_STREQ(config_text("server_name"), "alpha.example");
    press(menu.keys.up);
    EXPECT_EQ(current_label(), "Request Restart") << "past the oldest entry the focus moves";
    EXPECT_STREQ(config_text("server_name"), "alpha.example");
    focus("Server");
    // Down steps to newer entries, then back to a new name; on the last item it does nothing more.
    press(menu.keys.down);
    EXPECT_STREQ(config_text("server_name"), "beta.example:19801");
    press(menu.keys.down);
    EXPECT_EQ(current_label(), "Server") << "back to a new name";
    press(menu.keys.down);
    EXPECT_EQ(current_label(), "Server") << "the last item";

    // Connected, the item reads "Disconnect" and leaves.
    menu.connected = true;
    menu_open(&menu, SCREEN_MULTIPLAYER);
    focus("Disconnect");
    EXPECT_EQ(press(menu.keys.enter).kind, MENU_ACT_DISCONNECT);
}

// The quit screen ignores esc, pointer drags and the character code 13; any other key, such as
// "q", returns MENU_ACT_QUIT.
TEST_F(MenuTest, QuitScreenEndsOnAnyKeyButEsc)
{
    menu_open(&menu, SCREEN_QUIT);
    EXPECT_EQ(press(menu.keys.esc).kind, MENU_ACT_NONE);
    EXPECT_EQ(press(MENU_DRAG_CODE).kind, MENU_ACT_NONE);
    EXPECT_EQ(press(13).kind, MENU_ACT_NONE) << "the character typed by the enter that opened it";
    EXPECT_EQ(press(control_code(nullptr, "q")).kind, MENU_ACT_QUIT);
}

// At 1280 x 720 the 4:3 area is 960 px wide and centred: (1280 - 960) / 2 = 160, so every item has
// to fit between x = 160 and x = 1120.
TEST_F(MenuTest, LayoutKeepsItemsInsideTheFourByThreeArea)
{
    const MenuScreen all[] = {SCREEN_MAIN,       SCREEN_NEW_RACE, SCREEN_TIME_TRIAL, SCREEN_BIKE_SETUP,
                              SCREEN_SUSPENSION, SCREEN_STABILITY, SCREEN_CONTROLS, SCREEN_GRAPHICS,
                              SCREEN_PLAYBACK};
    for (MenuScreen s : all) {
        menu_open(&menu, s);
        menu_layout(&menu, 1280, 720);  // a 960 x 720 area, 160 px each side
        for (size_t i = 0; i < menu.items.size(); i++) {
            const HitRect& r = menu.items[i].hit;
            EXPECT_GE(r.x0, 160) << s << " " << menu.items[i].label;
            EXPECT_LE(r.x1, 1120) << s << " " << menu.items[i].label;
            EXPECT_GE(r.y0, 0);
            EXPECT_LE(r.y1, 720) << s << " " << menu.items[i].label;
            // No two items overlap.
            for (size_t j = 0; j < i; j++) {
                const HitRect& o = menu.items[j].hit;
                // Two rectangles are apart when one lies wholly to the left of, right of, above or
                // below the other; items that only share an edge count as apart, since edges are
                // outside a hit rectangle.
                bool apart = r.x1 <= o.x0 || o.x1 <= r.x0 || r.y1 <= o.y0 || o.y1 <= r.y0;
                EXPECT_TRUE(apart) << s << " " << menu.items[i].label << " / " << menu.items[j].label;
            }
        }
    }
}

TEST_F(MenuTest, PointsSeriesScreensChooseASeriesAndEnterItsEventOnce)
{
    // Two series with two events each; the menu reads them through the pointer in menu.series.
    SeriesList list;
    for (const char* title : {"Novice Cup", "Expert Series"}) {
        Series s;
        s.title = title;
        s.events.resize(2);
        list.series.push_back(s);
    }
    menu.series = &list;
    menu_open(&menu, SCREEN_MAIN);
    focus("Points Series");
    press(menu.keys.enter);
    ASSERT_EQ(menu.screen, SCREEN_SERIES_LIST);
    EXPECT_EQ(std::string(menu_screen_title(menu)), "Points Series");
    focus("Expert Series");
    press(menu.keys.enter);
    ASSERT_EQ(menu.screen, SCREEN_SERIES);
    // Choosing a series stores its index in list.selected and titles the series screen with its
    // name.
    EXPECT_EQ(list.selected, 1);
    EXPECT_EQ(std::string(menu_screen_title(menu)), "Expert Series");

    focus("Enter Next Event");
    EXPECT_EQ(press(menu.keys.enter).kind, MENU_ACT_SERIES_ENTER);
    EXPECT_FALSE(menu_shown(menu));
    // Until the event is marked pending, "Enter Next Event" stays live.
    series_mark_pending(&list);  // the event started

    // Pressed again while that event is pending: nothing happens, the
    // screen stays; practice still starts.
    menu_open(&menu, SCREEN_SERIES);
    focus("Enter Next Event");
    EXPECT_EQ(press(menu.keys.enter).kind, MENU_ACT_NONE);
    EXPECT_EQ(menu.screen, SCREEN_SERIES);
    focus("Practice Next Event");
    EXPECT_EQ(press(menu.keys.enter).kind, MENU_ACT_SERIES_PRACTICE);

    // Another series may be entered meanwhile; its points can be reset.
    list.selected = 0;
    list.series[0].completed = 1;
    menu_open(&menu, SCREEN_SERIES);
    focus("Reset Points");
    press(menu.keys.enter);
    EXPECT_EQ(list.series[0].completed, 0);
    focus("Back to Points Series List");
    press(menu.keys.enter);
    EXPECT_EQ(menu.screen, SCREEN_SERIES_LIST);
}
