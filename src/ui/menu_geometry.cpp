#include "ui/menu_geometry.h"

MenuGeometry menu_geometry(int w, int h, int lines)
{
    MenuGeometry g;
    g.window_width = w;
    g.window_height = h;
    float area_w = float(w), area_h = float(h);
    // Wider than 4:3: the area fills the height and the sides stay empty;
    // otherwise it fills the width.
    if (float(w) * 3 > float(h) * 4)
        area_w = float(h) * 4 / 3;
    else
        area_h = float(w) * 3 / 4;
    g.left = (float(w) - area_w) / 2;
    g.top = (float(h) - area_h) / 2;
    g.unit = area_h / float(lines > 0 ? lines : MENU_LINES);
    g.width_units = g.unit > 0 ? area_w / g.unit : 0;
    return g;
}

float menu_px_x(const MenuGeometry& g, float x)
{
    return g.left + x * g.unit;
}

float menu_px_y(const MenuGeometry& g, float y)
{
    return g.top + y * g.unit;
}
