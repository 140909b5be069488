/*
 * Draws the menus over the running game with fixed-function OpenGL in window pixels, y down.
 * menu_draw lays the shown screen out, dims the window, then draws the title box, each widget (a
 * button box, or a label box beside a value box with a slider track or text cursor) and the panel
 * some screens add below their items. Positions are text units of a MenuGeometry, turned into
 * pixels by menu_px_x and menu_px_y, and text gets a negative y scale to stand upright. Each
 * public entry point brackets its drawing with glPushAttrib and glPopAttrib; chat_draw draws the
 * message log and its entry field instead of widgets.
 */
#include "ui/menu_draw.h"

#include "core/binding_capture.h"
#include "core/bindings.h"
#include "files/config.h"
#include "race/series.h"
#include "render/gl_caps.h"
#include "core/message_log.h"
#include "render/text.h"
#include "ui/chat.h"
#include "ui/menu.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A box is 1 + 2 × 0.125 = 1.25 lines tall, and its text starts 0.125 down so it sits in the
// middle.
constexpr float BOX_MARGIN = 0.125f;  // boxes reach this far beyond their text

// Window pixels with y down; text is flipped back up where it is drawn.
void begin_2d(int width, int height)
{
    // With top 0 and bottom height, the ortho projection puts the origin at the window's top left,
    // one unit per pixel; depth, lighting, fog and culling are off so the overlay covers the 3D
    // scene.
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void fill(float x0, float y0, float x1, float y1, Rgba c)
{
    // Texturing is off and blending is set again on each call, so the quad is a flat, possibly
    // translucent colour whatever was drawn before it.
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(c.r, c.g, c.b, c.a);
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
}

// Text with its line's top at (x, top) in text units of the geometry.
void text_at(const MenuGeometry& g, float x, float top, Rgba c, const char* text)
{
    glPushMatrix();
    // The origin goes to the line's bottom (top + 1) because the flipped y scale makes the glyphs
    // rise from there up to top.
    glTranslatef(menu_px_x(g, x), menu_px_y(g, top + 1), 0);
    glScalef(g.unit, -g.unit, 1);
    text_render(c.r, c.g, c.b, c.a, text);
    glPopMatrix();
}

// A box covering [x, x + w] of the line at `top`, text inside it.
void boxed(const MenuGeometry& g, float x, float top, float w, const WidgetColours& c, const char* text)
{
    // The box spans top to top + 1.25 lines; the text is inset 0.25 units from the box's left
    // edge.
    fill(menu_px_x(g, x), menu_px_y(g, top), menu_px_x(g, x + w), menu_px_y(g, top + 1 + 2 * BOX_MARGIN), c.box);
    text_at(g, x + 0.25f, top + BOX_MARGIN, c.text, text);
}

void draw_slider_track(const MenuGeometry& g, const Widget& w, const WidgetColours& c)
{
    const ConfigSetting* s = w.setting;
    // Nothing is drawn without a setting, or while the track has no width.
    if (!s || w.track_right <= w.track_left)
        return;
    float mid = menu_px_y(g, w.top + BOX_MARGIN + 0.5f);
    float half = g.unit * 0.08f;
    Rgba bar = c.text;
    bar.a *= 0.6f;
    fill(w.track_left, mid - half, w.track_right, mid + half, bar);
    // The marker's place is the value's fraction of the range: min 0, max 200 and value 50 give
    // 0.25, a quarter along; an empty range keeps it at the left end.
    double f = s->max > s->min ? (s->slider_value - s->min) / (s->max - s->min) : 0;
    float x = w.track_left + float(f) * (w.track_right - w.track_left);
    float mw = g.unit * 0.15f, mh = g.unit * 0.4f;
    fill(x - mw, mid - mh, x + mw, mid + mh, c.text);
}

void draw_text_cursor(const MenuGeometry& g, const Widget& w, float value_x)
{
    const std::string& t = w.setting->text_value;
    // The cursor is clamped into the text, so an index beyond a shortened text still draws at its
    // end.
    int cursor = std::clamp(w.cursor, 0, int(t.size()));
    std::string before = t.substr(0, size_t(cursor));
    // Past the last character the block is as wide as a space, so the cursor stays visible at the
    // end.
    char under[2] = {cursor < int(t.size()) ? t[size_t(cursor)] : ' ', 0};
    float x = value_x + 0.25f + text_width(before.c_str());
    float cw = text_width(under);
    fill(menu_px_x(g, x), menu_px_y(g, w.top + BOX_MARGIN), menu_px_x(g, x + cw),
         menu_px_y(g, w.top + BOX_MARGIN + 1), Rgba{0.5f, 0.5f, 0.5f, 1});
}

void draw_widget(const Menu& m, const MenuGeometry& g, const Widget& w, bool current)
{
    // Blank widgets keep their place in the layout but show nothing.
    if (w.blank)
        return;
    const WidgetColours& c = widget_colours(w, current);
    if (w.kind == WIDGET_BUTTON) {
        boxed(g, w.x, w.top, w.width, c, w.label.c_str());
        return;
    }
    // Other kinds split their width: the label box always uses the label colours, the value box
    // the focus-dependent ones; width 30 and split 0.5 give two boxes of 15 units.
    float label_w = w.width * w.split;
    boxed(g, w.x, w.top, label_w, COLOUR_LABEL, w.label.c_str());
    float value_x = w.x + label_w;
    float value_w = w.width - label_w;
    std::string value;
    if (w.kind == WIDGET_BINDING) {
        // The value reads "None" when the main loop gave no bindings; with a capture in progress,
        // capture_binding_text chooses the text.
        char text[1100] = "None";
        if (m.bindings && m.capture)
            capture_binding_text(*m.capture, m.bindings, w.binding, text, sizeof text);
        else if (m.bindings)
            binding_text(m.bindings[w.binding], text, sizeof text);
        value = text;
    } else {
        value = widget_value_text(w);
    }
    fill(menu_px_x(g, value_x), menu_px_y(g, w.top), menu_px_x(g, value_x + value_w),
         menu_px_y(g, w.top + 1 + 2 * BOX_MARGIN), c.box);
    // The cursor block is filled before the text so the character under it is drawn on top; only
    // the focused text widget gets one, and only with a setting, which draw_text_cursor reads.
    if (w.kind == WIDGET_TEXT && current && w.setting)
        draw_text_cursor(g, w, value_x);
    text_at(g, value_x + 0.25f, w.top + BOX_MARGIN, c.text, value.c_str());
    // The track and marker are drawn after the value text, over it.
    if (w.kind == WIDGET_SLIDER)
        draw_slider_track(g, w, c);
}

// The label in the bottom right corner, in units of 1/32 of the window height.
void corner_label(int width, int height)
{
    // The unit is 1/32 of the window height; the text ends 0.25 units from the right edge, its
    // bottom 0.25 units above the window's bottom.
    const char* label = "2010-12-01 snapshot";
    float unit = float(height) / 32;
    glPushMatrix();
    glTranslatef(float(width) - unit * (text_width(label) + 0.25f), float(height) - unit * 0.25f, 0);
    glScalef(unit, -unit, 1);
    text_render(0.75f, 0.75f, 0.75f, 1, label);
    glPopMatrix();
}

void centred_line(const MenuGeometry& g, float top, Rgba c, const char* text)
{
    float x = (g.width_units - text_width(text)) / 2;
    text_at(g, x, top, c, text);
}

void draw_disclaimer(const MenuGeometry& g, const Menu& m, double real_clock)
{
    // The alpha is clamped from 10 - real_clock: full until 9, then fading, 0.5 at 9.5, and
    // nothing is drawn from 10 on.
    float a = float(std::clamp(10 - real_clock, 0.0, 1.0));
    if (a <= 0)
        return;
    float top = m.items.empty() ? 20 : m.items.back().top + 2.5f;
    Rgba c = COLOUR_LABEL.text;
    c.a = a;
    centred_line(g, top, c, "Although this software depicts real objects and places, it is not");
    centred_line(g, top + 1.2f, c, "endorsed by or affiliated with any of the subjects depicted.");
}

bool has_extension(const char* name)
{
    const std::string& all = gl_caps.extensions;
    size_t n = std::strlen(name), at = 0;
    // Only a whole space-separated name counts: a find inside a longer name fails the start or end
    // check, and the search goes on past it.
    while ((at = all.find(name, at)) != std::string::npos) {
        bool starts = at == 0 || all[at - 1] == ' ';
        bool ends = at + n == all.size() || all[at + n] == ' ';
        if (starts && ends)
            return true;
        at += n;
    }
    return false;
}

void draw_graphics_notes(const MenuGeometry& g)
{
    // The notes fill a column from x 25.5; each feature takes two lines, its name and then its
    // state indented one unit more, 2.25 lines apart.
    const float x = 25.5f;
    Rgba c = COLOUR_LABEL.text;
    text_at(g, x, 3.125f, c, "Some settings will not take");
    text_at(g, x, 4.125f, c, "effect until next restart");
    text_at(g, x, 6.125f, c, "Driver info:");
    static const char* const features[] = {"GL_ARB_multitexture", "GL_ARB_vertex_shader", "GL_ARB_fragment_shader",
                                           "GL_EXT_framebuffer_object", "GL_SGIS_generate_mipmap"};
    float top = 7.25f;
    for (const char* f : features) {
        bool found = has_extension(f);
        text_at(g, x + 0.5f, top, c, f);
        Rgba state = found ? Rgba{0.6f, 1, 0.6f, 1} : Rgba{1, 0.6f, 0.6f, 1};
        text_at(g, x + 1.5f, top + 1, state, found ? "Detected" : "Not Detected");
        top += 2.25f;
    }
}

// While connected: the server race's riders below the screen's items.
void draw_server_riders(const MenuGeometry& g, const Menu& m)
{
    if (!m.connected)
        return;
    static const char* const heads[] = {"Slot", "Ping", "No.", "Bike", "Name"};
    static const float columns[] = {2, 5, 8.5f, 11.5f, 21};
    // The heading line is at 3 + 5 × 1.25 = 9.25, each rider one line below the last.
    float top = 3 + 5 * 1.25f;
    for (int i = 0; i < 5; i++)
        text_at(g, columns[i], top, COLOUR_LABEL.text, heads[i]);
    for (const std::array<std::string, 5>& row : m.server_riders) {
        top += 1;
        // Rows stop once a line would start below MENU_LINES - 1, so the last one shown still
        // fits.
        if (top > MENU_LINES - 1)
            break;
        for (int i = 0; i < 5; i++)
            text_at(g, columns[i], top, COLOUR_ITEM.text, row[size_t(i)].c_str());
    }
}

// Text at a fraction of the menu's text size, its line's top at (x, top);
// text wider than max_width (when above 0) is narrowed to fit it.
void text_scaled(const MenuGeometry& g, float x, float top, float scale, Rgba c, const char* text, float max_width = 0)
{
    float width = text_width(text) * scale;
    // Too-wide text is squeezed only horizontally: 6 units of text with a limit of 3.83 gives a
    // factor of about 0.64, the height unchanged.
    float narrow = max_width > 0 && width > max_width ? max_width / width : 1;
    glPushMatrix();
    // As in text_at, the origin is the scaled line's bottom, top + scale.
    glTranslatef(menu_px_x(g, x), menu_px_y(g, top + scale), 0);
    glScalef(g.unit * scale * narrow, -g.unit * scale, 1);
    text_render(c.r, c.g, c.b, c.a, text);
    glPopMatrix();
}

void band(const MenuGeometry& g, float x, float top, float width, float height, Rgba c)
{
    fill(menu_px_x(g, x), menu_px_y(g, top), menu_px_x(g, x + width), menu_px_y(g, top + height), c);
}

// The series screen below its buttons: the next event (or the final
// standings) on a dark band, then the table in blocks of eight rounds at
// two-thirds text size, made smaller only when a big field would not fit.
void draw_series_standings(const MenuGeometry& g, const Menu& m)
{
    // Nothing is drawn without a series list or a selected series in it.
    const Series* s = m.series ? series_selected(m.series) : nullptr;
    if (!s)
        return;
    // series_table gets the "number" setting's text; rows it marks as the player's are drawn light
    // blue.
    SeriesTable t = series_table(*s, config_text("number"));
    const Rgba dark{0, 0, 0, 0.5f};
    const Rgba white{1, 1, 1, 1};
    float top = 5.0f;
    float heading_x = (g.width_units - 38) / 2;
    band(g, heading_x, top, 38, 1.25f, dark);
    text_at(g, heading_x + 0.25f, top + BOX_MARGIN, white, t.heading.c_str());
    top += 1.75f;

    // Each block needs its rows, a header line and a half-line gap; the scale is 2/3 unless that
    // would overflow the lines left, e.g. 12 free lines for 24 needed gives 0.5.
    float lines = 0;
    for (const SeriesTableBlock& b : t.blocks)
        lines += float(b.rows.size() + 1) + 0.5f;
    float scale = std::min(2.0f / 3, (float(MENU_LINES) - 0.5f - top) / std::max(lines, 1.0f));
    // The table is 57 units wide at full scale: the number at 0, the total at 3 and each round 6
    // units apart from 6, all scaled and centred.
    float x0 = (g.width_units - 57 * scale) / 2;
    for (const SeriesTableBlock& b : t.blocks) {
        band(g, x0, top, 57 * scale, scale, dark);
        text_scaled(g, x0, top, scale, white, "No.");
        text_scaled(g, x0 + 3 * scale, top, scale, white, "Total");
        for (size_t j = 0; j < b.headers.size(); j++)
            text_scaled(g, x0 + float(6 + 6 * j) * scale, top, scale, white, b.headers[j].c_str());
        top += scale;
        for (size_t r = 0; r < b.rows.size(); r++) {
            const SeriesTableRow& row = b.rows[r];
            // Every second row is shaded to help follow a line across.
            if (r % 2 == 1)
                band(g, x0, top, 57 * scale, scale, Rgba{1, 1, 1, 0.25f});
            text_scaled(g, x0, top, scale, row.player ? Rgba{0.75f, 0.75f, 1, 1} : white, row.number.c_str());
            text_scaled(g, x0 + 3 * scale, top, scale, white, row.total.c_str());
            // A three-event round with two-figure places is wider than
            // its six cells: it is narrowed rather than run into the next.
            for (size_t j = 0; j < row.cells.size(); j++)
                text_scaled(g, x0 + float(6 + 6 * j) * scale, top, scale, white, row.cells[j].c_str(),
                            5.75f * scale);
            top += scale;
        }
        top += 0.5f * scale;
    }
}

}  // namespace

void menu_draw(Menu* m, int width, int height, const MenuDrawInfo& info)
{
    // A closed menu or a window with no area draws nothing.
    if (!menu_shown(*m) || width < 1 || height < 1)
        return;
    // The chat screen needs neither layout nor widgets, and draws only when the main loop passed
    // both the chat line and the message log.
    if (m->screen == SCREEN_CHAT) {
        if (info.chat && info.messages)
            chat_draw(*info.chat, *info.messages, width, height);
        return;
    }
    // Laying out on each frame keeps every box and slider track matched to the window being drawn.
    menu_layout(m, width, height);
    MenuGeometry g = menu_screen_geometry(*m, width, height);
    // glPushAttrib does not save the matrices, which is why both are reset to identity after the
    // pop.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_VIEWPORT_BIT | GL_CURRENT_BIT);
    begin_2d(width, height);
    // A translucent grey over the whole window dims the game behind the menu.
    fill(0, 0, float(width), float(height), Rgba{0.2f, 0.2f, 0.2f, 0.5f});
    corner_label(width, height);
    // The quit screen shows no widgets, only its title and the prompt.
    if (m->screen == SCREEN_QUIT) {
        centred_line(g, 9, COLOUR_LABEL.text, menu_screen_title(*m));
        centred_line(g, 12, COLOUR_LABEL.text, "Press any key to exit or ESC to keep playing");
    } else {
        const char* title = menu_screen_title(*m);
        float tw = text_width(title);
        // The title's box is centred with 0.25 units of padding on each side of its text.
        boxed(g, (g.width_units - tw) / 2 - 0.25f, 0.75f, tw + 0.5f, COLOUR_LABEL, title);
        for (size_t i = 0; i < m->items.size(); i++)
            draw_widget(*m, g, m->items[i], int(i) == m->current);
        if (m->screen == SCREEN_MAIN)
            draw_disclaimer(g, *m, info.real_clock);
        if (m->screen == SCREEN_GRAPHICS)
            draw_graphics_notes(g);
        if (m->screen == SCREEN_SERIES)
            draw_series_standings(g, *m);
        if (m->screen == SCREEN_MULTIPLAYER)
            draw_server_riders(g, *m);
    }
    glPopAttrib();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void chat_draw(const ChatLine& chat, const MessageLog& messages, int width, int height)
{
    if (width < 1 || height < 1)
        return;
    // The chat uses its own geometry of CHAT_LINES lines, not the menu screen's.
    MenuGeometry g = menu_geometry(width, height, CHAT_LINES);
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_VIEWPORT_BIT | GL_CURRENT_BIT);
    begin_2d(width, height);
    fill(0, 0, float(width), float(height), Rgba{0, 0, 0, 0.75f});
    const Rgba grey{0.75f, 0.75f, 0.75f, 1};
    const float left = 0.67f;
    for (int i = 0; i < CHAT_ROWS; i++) {
        bool bottom = i == CHAT_ROWS - 1;
        // When scrolled back, the bottom row shows a row of marks instead of a message.
        if (bottom && chat.scroll > 0) {
            centred_line(g, float(i), grey, "^    ^    ^    ^    ^");
            continue;
        }
        // The rows show the CHAT_ROWS lines ending scroll lines before next; the sum can go
        // negative (next 2, scroll 0, row 0 gives 2 - CHAT_ROWS), and adding the log length before
        // the second modulo brings it back into range.
        int ring = ((messages.next - CHAT_ROWS - chat.scroll + i) % MESSAGE_LOG_LINES + MESSAGE_LOG_LINES) %
                   MESSAGE_LOG_LINES;
        text_at(g, left, float(i), grey, messages.lines[ring]);
    }
    // The field across the whole width, below the rows, its label in a
    // narrow box of its own.
    Widget field = chat.field;
    field.x = 0;
    field.top = CHAT_ROWS + 0.5f;
    field.width = g.width_units;
    // A split of left / width makes the label box 0.67 units wide, matching the left margin of the
    // messages above it.
    field.split = left / g.width_units;
    // An empty Menu has no bindings, which only binding widgets read; the field is drawn as
    // focused so its cursor shows.
    Menu none;
    draw_widget(none, g, field, true);
    glPopAttrib();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

namespace {

// One line of white text centred across the window on a line of 1/32 of
// its height, whatever the window's shape.
void draw_centred_line(int width, int height, const char* text, float line)
{
    if (width < 1 || height < 1)
        return;
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_VIEWPORT_BIT | GL_CURRENT_BIT);
    begin_2d(width, height);
    float unit = float(height) / 32;
    glPushMatrix();
    // The text is centred across the width, with its line set at `line` units of 1/32 of the
    // height from the top.
    glTranslatef((float(width) - unit * text_width(text)) / 2, unit * line, 0);
    glScalef(unit, -unit, 1);
    text_render_shadowed_white(text);
    glPopMatrix();
    glPopAttrib();
}

}  // namespace

void menu_draw_paused(int width, int height)
{
    draw_centred_line(width, height, "Paused", 2);
}

void menu_draw_warmup(int width, int height)
{
    draw_centred_line(width, height, "Warmup mode - collisions disabled", 30);
}
