/*
 * Checks the view-mode rules through case tables: which view a requested one settles to given what
 * can be shown, where the tab key leads, what engine volume each situation gives, and which number
 * the next screenshot takes from a list of file names.
 */
#include "core/screenshot.h"
#include "core/view_mode.h"

#include <gtest/gtest.h>

TEST(ViewMode, SettleAndTab)
{
    // ViewFacts are given by position; in these cases a false first flag sends any view to the
    // title, and a true last flag marks the player's own rider.
    const ViewFacts player{true, true, true}, robot{true, true, false}, empty{true, false, false},
        no_track{false, false, false};
    struct Case {
        ViewMode in;
        ViewFacts facts;
        ViewMode out;
    };
    const Case cases[] = {
        {VIEW_TITLE, robot, VIEW_RIDER},
        {VIEW_FREE, player, VIEW_RIDER},    // the player's own rider: rider or chase only
        {VIEW_CHASE, player, VIEW_CHASE},
        {VIEW_EDITOR, player, VIEW_EDITOR},
        {VIEW_FREE, robot, VIEW_FREE},
        {VIEW_RIDER, empty, VIEW_FREE},
        {VIEW_RIDER, no_track, VIEW_TITLE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(view_settle(c.in, c.facts), c.out) << c.in;
    // Tab cycles rider, editor (only when the flag is true), chase, free, then rider again; the
    // title screen stays put.
    EXPECT_EQ(view_after_tab(VIEW_RIDER, false), VIEW_CHASE);
    EXPECT_EQ(view_after_tab(VIEW_RIDER, true), VIEW_EDITOR);
    EXPECT_EQ(view_after_tab(VIEW_EDITOR, true), VIEW_CHASE);
    EXPECT_EQ(view_after_tab(VIEW_CHASE, false), VIEW_FREE);
    EXPECT_EQ(view_after_tab(VIEW_FREE, false), VIEW_RIDER);
    EXPECT_EQ(view_after_tab(VIEW_TITLE, true), VIEW_TITLE);
}

TEST(ViewMode, EngineVolume)
{
    struct Case {
        const char* what;
        ViewMode mode;
        bool paused, menu, player;
        // Volume is the configured value over 10, capped at 1, so 3 gives 0.3 and 25 gives 1; a
        // menu over a robot quarters it, so 4 gives 0.1.
        double configured, volume;
    } cases[] = {
        {"riding at full volume", VIEW_RIDER, false, false, true, 10, 1},
        {"the configured volume scales it", VIEW_CHASE, false, false, true, 3, 0.3},
        {"paused", VIEW_RIDER, true, false, true, 10, 0},
        {"editing", VIEW_EDITOR, false, false, true, 10, 0},
        {"menu over the player's own rider", VIEW_RIDER, false, true, true, 10, 0},
        {"menu over a robot", VIEW_FREE, false, true, false, 10, 0.25},
        {"menu over a robot, volume 4", VIEW_FREE, false, true, false, 4, 0.1},
        {"volume 0", VIEW_FREE, false, false, false, 0, 0},
        {"an out-of-range setting", VIEW_FREE, false, false, false, 25, 1},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(view_engine_volume(c.mode, c.paused, c.menu, c.player, c.configured), c.volume) << c.what;
}

TEST(Screenshot, NumberingContinuesAfterTheHighest)
{
    EXPECT_EQ(screenshot_next_number({}), 1u);
    EXPECT_EQ(screenshot_next_number({"config", "lastlog.txt"}), 1u);
    EXPECT_EQ(screenshot_next_number({"screenshot007.png", "screenshot002.png", "screenshots"}), 8u);
}
