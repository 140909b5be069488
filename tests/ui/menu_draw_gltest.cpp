// What is drawn where the hit rectangles say: the focused item's bright
// box covers its rectangle, the others stay dark, on a wide window whose
// sides outside the 4:3 area hold no items.
#include "core/bindings.h"
#include "files/config.h"
#include "platform/window.h"
#include "ui/menu.h"
#include "ui/menu_draw.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

namespace {

int grey_at(int x, int y_from_top, int height)
{
    unsigned char px[3] = {0, 0, 0};
    glReadPixels(x, height - 1 - y_from_top, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, px);
    return (px[0] + px[1] + px[2]) / 3;
}

}  // namespace

TEST(MenuDraw, BoxesCoverTheirHitRectangles)
{
    WindowRequest req{};
    req.title = "Kestrum test";
    req.width = 640;
    req.height = 360;
    req.flags = 24;
    req.depth_bits = 16;
    Window* window = window_open(req);
    if (!window)
        GTEST_SKIP() << "no window can be opened here";
    config_reset_defaults();
    Binding bindings[BIND_COUNT];
    bindings_reset_defaults(bindings);
    Menu menu;
    menu.bindings = bindings;
    const MenuScreen all[] = {SCREEN_MAIN, SCREEN_NEW_RACE, SCREEN_CONTROLS, SCREEN_GRAPHICS, SCREEN_QUIT};
    for (MenuScreen screen : all) {
        menu_open(&menu, screen);
        int width = 0, height = 0;
        ASSERT_TRUE(frame_begin(window, &width, &height));
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        menu.current = menu.items.size() > 1 ? 1 : 0;
        menu_draw(&menu, width, height, MenuDrawInfo{});
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // The backdrop: 0.2 grey at half opacity over black.
        EXPECT_NEAR(grey_at(5, 5, height), 26, 3) << screen;
        for (size_t i = 0; i < menu.items.size() && i < 3; i++) {
            const HitRect& r = menu.items[i].hit;
            EXPECT_GT(r.x0, 80) << "inside the 4:3 area";
            EXPECT_LT(r.x1, 560);
            // Just inside the left edge of the item's value box (the whole
            // box for a button), before its text.
            const Widget& w = menu.items[i];
            int x = r.x0 + int(float(r.x1 - r.x0) * w.split) + 2;
            int g = grey_at(x, (r.y0 + r.y1) / 2, height);
            if (int(i) == menu.current)
                EXPECT_GT(g, 170) << screen << " item " << i;
            else
                EXPECT_LT(g, 90) << screen << " item " << i;
        }
        frame_end(window);
    }
    window_close(window);
}
