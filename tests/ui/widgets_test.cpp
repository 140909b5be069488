/*
 * These tests call the widget input functions directly on a Widget tied to one configuration
 * setting and read the result back from the configuration. widget_for gives every widget the same
 * hit rectangle, x from 100 to 300 and y from 50 to 70, with a slider track from x = 150 to 250.
 * The configuration and key map are reset before each test and the configuration again after it,
 * so changed settings do not carry over.
 */
#include "files/config.h"
#include "platform/controls.h"
#include "ui/widgets.h"

#include <gtest/gtest.h>

namespace {

class Widgets : public ::testing::Test {
protected:
    MenuKeys keys{};
    void SetUp() override
    {
        aliases_clear();
        controls_define_aliases();
        config_reset_defaults();
        keys = menu_keys_resolve(nullptr);
    }
    void TearDown() override { config_reset_defaults(); }

    // The track is 100 px wide, so each pixel along it is 1% of the slider's range.
    Widget widget_for(const char* key, WidgetKind kind)
    {
        Widget w;
        w.kind = kind;
        w.setting = config_find(key);
        w.hit = HitRect{100, 50, 300, 70};
        w.track_left = 150;
        w.track_right = 250;
        return w;
    }
};

}  // namespace

TEST_F(Widgets, ChoicesWrapAtBothEnds)
{
    Widget w = widget_for("skill", WIDGET_CHOICE);  // Novice, Amateur, Expert
    // Left from the first choice wraps to the last.
    EXPECT_EQ(choice_input(w, keys.left, keys, {}), 0);
    EXPECT_STREQ(config_choice_label("skill"), "Expert");
    choice_input(w, keys.right, keys, {});
    EXPECT_STREQ(config_choice_label("skill"), "Novice");
    // Space and enter each step forward: Novice, then Amateur, then Expert.
    choice_input(w, CHAR_SPACE, keys, {});
    choice_input(w, keys.enter, keys, {});
    EXPECT_STREQ(config_choice_label("skill"), "Expert");
    // A click advances only inside the widget.
    choice_input(w, keys.cursor_left, keys, {300, 60});
    EXPECT_STREQ(config_choice_label("skill"), "Expert");
    choice_input(w, keys.cursor_left, keys, {299, 60});
    EXPECT_STREQ(config_choice_label("skill"), "Novice");
}

TEST_F(Widgets, SliderStepsAndPointer)
{
    ConfigSetting* s = config_find("land_damping_factor");  // 1..3 step 0.25, starts at 2
    Widget w = widget_for("land_damping_factor", WIDGET_SLIDER);
    struct Case { int code; MenuPointer p; double want; };
    // A click 37 px along gives 1 + 0.37 × 2 = 1.74, which lands on the 0.25 step at 1.75; a drag
    // to x = 250 is the end of the track, 3.
    const Case cases[] = {
        {keys.cursor_left, {150 + 37, 60}, 1.75},  // 37% of the track
        {MENU_DRAG_CODE, {250, 60}, 3},
        {keys.right, {}, 3},                        // held at the maximum
        {keys.left, {}, 2.75},
        {MENU_DRAG_CODE, {140, 60}, 1},             // left of the track, within 15 px
        {MENU_DRAG_CODE, {200, 80}, 1},             // outside the widget: nothing
        {keys.cursor_left, {120, 60}, 1},           // more than 15 px before the track
        {'x', {}, 1},
    };
    for (const Case& c : cases) {
        slider_input(w, c.code, keys, c.p);
        EXPECT_DOUBLE_EQ(s->slider_value, c.want) << c.code << " at " << c.p.x;
    }
    // The value is shown with two decimal places.
    EXPECT_EQ(widget_value_text(w), "1.00");
}

TEST_F(Widgets, TextFieldEditing)
{
    config_set_text("number", "12");
    Widget w = widget_for("number", WIDGET_TEXT);  // up to 3 characters
    // The setting holds at most 3 characters; the cursor starts before "12" in insert mode.
    w.cursor = 0;
    text_input(w, CHAR_BACKSPACE, keys);  // at the start: nothing
    text_input(w, '7', keys);             // inserted before "12"
    EXPECT_STREQ(config_text("number"), "712");
    // "712" is full, so the '9' is dropped and the text stays whole.
    text_input(w, '9', keys);             // full: nothing, nothing lost
    EXPECT_STREQ(config_text("number"), "712");
    text_input(w, keys.right, keys);
    text_input(w, keys.right, keys);
    text_input(w, keys.right, keys);      // held at the end
    EXPECT_EQ(w.cursor, 3);
    text_input(w, '5', keys);             // at the maximum length: nothing
    EXPECT_STREQ(config_text("number"), "712");
    text_input(w, CHAR_BACKSPACE, keys);
    EXPECT_STREQ(config_text("number"), "71");
    // Left moves the cursor from 2 to 1, and delete removes the character after it, "1".
    text_input(w, keys.left, keys);
    text_input(w, CHAR_DELETE, keys);
    EXPECT_STREQ(config_text("number"), "7");
    // With insert off, the '4' replaces the "7" at the cursor and moves the cursor to 1.
    w.insert = false;
    w.cursor = 0;
    text_input(w, '4', keys);             // overwrites
    text_input(w, 0x2000 + 300, keys);    // no character: ignored
    EXPECT_STREQ(config_text("number"), "4");
    EXPECT_EQ(w.cursor, 1);
}

// A point on any edge of a hit rectangle is outside it: (10, 30) and (30, 30) lie on the side
// edges and (20, 20) and (20, 40) on the top and bottom.
TEST_F(Widgets, HitRectanglesExcludeTheirEdges)
{
    HitRect r{10, 20, 30, 40};
    struct Case { int x, y; bool in; };
    const Case cases[] = {{11, 21, true}, {29, 39, true}, {10, 30, false}, {30, 30, false},
                          {20, 20, false}, {20, 40, false}};
    for (const Case& c : cases)
        EXPECT_EQ(hit_rect_contains(r, c.x, c.y), c.in) << c.x << "," << c.y;
    Widget ws[2];
    ws[0].hit = r;
    ws[1].hit = HitRect{0, 0, 100, 100};
    // menu_hover returns the first widget that holds the point, so (20, 30), inside both, gives 0;
    // (10, 30) is on widget 0's edge and goes to widget 1; (100, 30) is on widget 1's edge and
    // gives -1.
    EXPECT_EQ(menu_hover(ws, 2, {20, 30}), 0);
    EXPECT_EQ(menu_hover(ws, 2, {10, 30}), 1);
    EXPECT_EQ(menu_hover(ws, 2, {100, 30}), -1);
    Widget button = ws[0];
    // A click activates a button only inside its rectangle, while the keypad enter activates it
    // wherever the pointer is.
    EXPECT_FALSE(button_activated(button, keys.cursor_left, keys, {10, 30}));
    EXPECT_TRUE(button_activated(button, keys.cursor_left, keys, {11, 30}));
    EXPECT_TRUE(button_activated(button, keys.keypad_enter, keys, {-1, -1}));
}
