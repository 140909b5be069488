// The HUD's drawing. Everything is laid out in a space one unit high (the
// window's height) and as wide as the window's aspect, so the HUD keeps its
// proportions from 800 x 600 to 1920 x 1080 and beyond.
#include "render/hud_draw.h"

#include "render/text.h"
#include "render/texture_hud.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace {

// Every size and position below is a fraction of the window's height, so 0.02 is 12 pixels at 600
// rows and about 22 at 1080.
constexpr float MARGIN = 0.02f;
constexpr float TACH_SIZE = 0.27f;   // the dial's side
constexpr float BOARD_SIZE = 0.34f;  // the pit board picture's side
constexpr float MAP_SIZE = 0.26f;
constexpr float STATS_LINE = 0.03f;

// The width of the unit-high layout space; the two drawing entry points return early before
// calling it when height is below 1.
float aspect_of(int width, int height)
{
    return float(width) / float(height);
}

// Screen space, blending on.
void begin_2d(int width, int height)
{
    // Blending is set for straight alpha so the faded dots, boards and title mix with the scene;
    // end_2d turns it off again.
    screen_space_begin(width, height);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void end_2d()
{
    // Leaves texturing and blending off for the rest of the frame; the current colour is not
    // reset.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

// A flat rectangle.
void rect(float x0, float y0, float x1, float y1, float r, float g, float b, float a)
{
    glDisable(GL_TEXTURE_2D);
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
}

// A texture's part (s0, t0) .. (s1, t1), texture row 0 at the top, over
// the rectangle.
void picture(unsigned texture, float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1,
             float alpha = 1)
{
    glEnable(GL_TEXTURE_2D);
    // MODULATE lets the alpha passed here (the map uses 0.9) fade the texture along with its own
    // alpha.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, texture);
    glColor4f(1, 1, 1, alpha);
    glBegin(GL_QUADS);
    // The texture's t is flipped against y: the bottom edge y0 gets t1 and the top edge y1 gets
    // t0, so texture row 0 lands at the top.
    glTexCoord2f(s0, t1);
    glVertex2f(x0, y0);
    glTexCoord2f(s1, t1);
    glVertex2f(x1, y0);
    glTexCoord2f(s1, t0);
    glVertex2f(x1, y1);
    glTexCoord2f(s0, t0);
    glVertex2f(x0, y1);
    glEnd();
}

// Text with its baseline box starting at (x, y), size units high, shrunk
// to fit max_width when it is wider.
void text_at(float x, float y, float size, float max_width, const std::string& s, float r, float g, float b,
             float a = 1)
{
    if (s.empty())
        return;
    // text_width is for text one unit high, so the drawn width is w * size; for example w = 10 at
    // size 0.03 is 0.3 wide, and with max_width 0.2 the size drops to 0.02.
    float w = text_width(s.c_str());
    if (max_width > 0 && w * size > max_width)
        size = max_width / w;
    glPushMatrix();
    glTranslatef(x, y, 0);
    glScalef(size, size, 1);
    text_render_shadowed(r, g, b, a, s.c_str());
    glPopMatrix();
}

// Text centred on x.
void text_centred_at(float x, float y, float size, const std::string& s, float r, float g, float b, float a = 1)
{
    if (s.empty())
        return;
    // A max_width of 0 turns off shrinking, so centred text can run past its box when it is long.
    text_at(x - text_width(s.c_str()) * size / 2, y, size, 0, s, r, g, b, a);
}

// The dial's lower-left corner, hugging the bottom-right corner; at 16:9 the aspect is about
// 1.778, giving x0 ≈ 1.488 and y0 = 0.02.
void tach_box(float aspect, float* x0, float* y0)
{
    *x0 = aspect - TACH_SIZE - MARGIN;
    *y0 = MARGIN;
}

void draw_tachometer(const HudInstruments& in, float aspect)
{
    const HudImages& img = hud_images();
    float x0, y0;
    tach_box(aspect, &x0, &y0);
    float cx = x0 + TACH_SIZE / 2, cy = y0 + TACH_SIZE / 2;
    if (img.tach)
        picture(img.tach, x0, y0, x0 + TACH_SIZE, y0 + TACH_SIZE, 0, 0, 1, 1);
    // The gear: its atlas cell in the lower part of the dial's face.
    if (img.shifter) {
        int column, row;
        hud_shifter_cell(in.gear, &column, &row);
        float g = TACH_SIZE * 0.24f;
        float gx = cx - g / 2, gy = y0 + TACH_SIZE * 0.07f;
        // The shifter image is a 3 x 3 atlas, so a cell spans a third in s and t; cell (1, 2)
        // samples s 0.333..0.667 and t 0.667..1.
        picture(img.shifter, gx, gy, gx + g, gy + g, column / 3.0f, row / 3.0f, (column + 1) / 3.0f,
                (row + 1) / 3.0f);
    }
    // The needle: a red spike from the hub, turned clockwise from straight up.
    float length = TACH_SIZE * 0.40f, half = TACH_SIZE * 0.018f, tail = TACH_SIZE * 0.08f;
    glPushMatrix();
    glTranslatef(cx, cy, 0);
    // GL's positive rotation is counter-clockwise, so the angle is negated to turn the needle
    // clockwise.
    glRotatef(-hud_needle_degrees(in.rpm), 0, 0, 1);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.9f, 0.05f, 0.03f, 1);
    // Two triangles share the base from -half to +half: a long one up to the tip and a short one
    // down for the tail behind the hub.
    glBegin(GL_TRIANGLES);
    glVertex2f(-half, 0);
    glVertex2f(half, 0);
    glVertex2f(0, length);
    glVertex2f(half, 0);
    glVertex2f(-half, 0);
    glVertex2f(0, -tail);
    glEnd();
    glPopMatrix();
    // The hub over the needle's root.
    glColor4f(0.12f, 0.12f, 0.14f, 1);
    // A 16-sided disc of radius 1.6 * half, which covers the needle's base and its 0.036-wide
    // root; texturing is still off from the needle.
    glBegin(GL_TRIANGLE_FAN);
    for (int k = 0; k < 16; k++) {
        float a = float(k) * 6.2831853f / 16;
        glVertex2f(cx + std::cos(a) * half * 1.6f, cy + std::sin(a) * half * 1.6f);
    }
    glEnd();
}

void draw_pit_board(const PitBoard& b)
{
    const HudImages& img = hud_images();
    // Bottom-left corner, set lower than the other edges by half a margin.
    float x0 = MARGIN, y0 = MARGIN * 0.5f;
    if (img.pitboard)
        picture(img.pitboard, x0, y0, x0 + BOARD_SIZE, y0 + BOARD_SIZE, 0, 0, 1, 1);
    else
        rect(x0, y0 + BOARD_SIZE * 0.23f, x0 + BOARD_SIZE, y0 + BOARD_SIZE, 0.05f, 0.05f, 0.06f, 0.8f);
    // The board is the picture's upper 200 of 256 rows, framed 12 inside.
    float left = x0 + BOARD_SIZE * 0.08f, width = BOARD_SIZE * 0.84f;
    // Lines are laid from near the board's top downward: the big number first, then place, gap,
    // last lap and best lap, each shrunk to fit the framed width.
    float y = y0 + BOARD_SIZE * 0.95f;
    const float big = BOARD_SIZE * 0.17f, line = BOARD_SIZE * 0.115f;
    y -= big;
    text_centred_at(left + width / 2, y, big, b.number, 1, 0.85f, 0.2f);
    const std::string* lines[4] = {&b.place, &b.gap, &b.last, &b.best};
    for (const std::string* s : lines) {
        y -= line;
        text_at(left, y, line * 0.9f, width, *s, 1, 1, 1);
    }
}

void draw_lapping_box(const std::string& lapping, float aspect)
{
    if (lapping.empty())
        return;
    const float size = 0.035f;
    float w = text_width(lapping.c_str()) * size;
    float x = (aspect - w) / 2, y = 1 - MARGIN - size * 1.3f;
    // A red box padded by 0.4 of the text size on each side, sitting centred near the top edge.
    rect(x - size * 0.4f, y - size * 0.25f, x + w + size * 0.4f, y + size * 1.15f, 0.85f, 0.1f, 0.05f, 0.75f);
    text_at(x, y, size, 0, lapping, 1, 1, 1);
}

// The bike seen from behind, leaning with the frame's roll, and the
// rider's fore-aft lean as a mark above or below the middle.
void draw_lean_indicator(const HudInstruments& in, float aspect)
{
    float x0, y0;
    tach_box(aspect, &x0, &y0);
    const float w = 0.09f, h = 0.09f;
    // Just left of the dial, one margin away, sharing its bottom edge.
    float bx = x0 - w - MARGIN, by = MARGIN;
    rect(bx, by, bx + w, by + h, 0, 0, 0, 0.45f);
    float cx = bx + w / 2, base = by + h * 0.12f, tall = h * 0.76f;
    glPushMatrix();
    glTranslatef(cx, base, 0);
    // The roll is in radians and is turned into degrees; a positive roll turns the white bar
    // counter-clockwise about its foot.
    glRotatef(float(in.roll * 180.0 / 3.14159265358979), 0, 0, 1);
    rect(-w * 0.04f, 0, w * 0.04f, tall, 1, 1, 1, 0.9f);
    glPopMatrix();
    // Level marks at the sides.
    rect(bx + w * 0.05f, base - h * 0.01f, bx + w * 0.25f, base + h * 0.01f, 0.7f, 0.7f, 0.7f, 0.8f);
    rect(bx + w * 0.75f, base - h * 0.01f, bx + w * 0.95f, base + h * 0.01f, 0.7f, 0.7f, 0.7f, 0.8f);
    // Leaning forward (negative) moves the mark up.
    float ly = by + h * 0.5f - float(std::clamp(in.lean, -1.0, 1.0)) * h * 0.4f;
    rect(bx + w * 0.8f, ly - h * 0.04f, bx + w * 0.95f, ly + h * 0.04f, 1, 0.8f, 0.1f, 1);
}

void draw_map(const HudOverlay& o, float aspect)
{
    if (!o.map_texture)
        return;
    // Top-right corner; y1 is the map's top edge.
    float x0 = aspect - MAP_SIZE - MARGIN, y1 = 1 - MARGIN, y0 = y1 - MAP_SIZE;
    rect(x0, y0, x0 + MAP_SIZE, y1, 0, 0, 0, 0.3f);
    picture(o.map_texture, x0, y0, x0 + MAP_SIZE, y1, 0, 0, 1, 1, 0.9f);
    glDisable(GL_TEXTURE_2D);
    const float dot = MAP_SIZE * 0.022f;
    for (const MapDot& d : o.dots) {
        // Row 0 of the map is z = 0: the top of the square.
        float x = x0 + d.u * MAP_SIZE, y = y1 - d.v * MAP_SIZE;
        if (d.kind == MAP_DOT_VIEWED && o.heading_shown) {
            // A pointer along the heading; z grows down the map.
            float angle = std::atan2(-o.heading_z, o.heading_x);
            glPushMatrix();
            glTranslatef(x, y, 0);
            glRotatef(angle * 57.29578f, 0, 0, 1);
            glColor4f(0, 0, 0, d.alpha);
            // A black triangle with a smaller red one drawn over it, which gives the pointer a
            // dark outline.
            glBegin(GL_TRIANGLES);
            glVertex2f(dot * 3.2f, 0);
            glVertex2f(-dot * 1.8f, dot * 2.0f);
            glVertex2f(-dot * 1.8f, -dot * 2.0f);
            glColor4f(1, 0.15f, 0.1f, d.alpha);
            glVertex2f(dot * 2.4f, 0);
            glVertex2f(-dot * 1.2f, dot * 1.3f);
            glVertex2f(-dot * 1.2f, -dot * 1.3f);
            glEnd();
            glPopMatrix();
            // A viewed rider whose heading is shown gets only the pointer; without a heading it
            // falls through to a larger red square.
            continue;
        }
        float r = 0.85f, g = 0.9f, b = 1;
        float s = dot;
        if (d.kind == MAP_DOT_LEADER) {
            r = 1, g = 0.8f, b = 0.05f;
            s = dot * 1.3f;
        } else if (d.kind == MAP_DOT_VIEWED) {
            r = 1, g = 0.15f, b = 0.1f;
            s = dot * 1.5f;
        }
        // A black square 1.3 times the dot's size behind it serves as an outline.
        rect(x - s * 1.3f, y - s * 1.3f, x + s * 1.3f, y + s * 1.3f, 0, 0, 0, d.alpha * 0.8f);
        rect(x - s, y - s, x + s, y + s, r, g, b, d.alpha);
    }
}

void draw_title(const OpeningTitle& t, float aspect)
{
    if (t.alpha <= 0)
        return;
    text_centred_at(aspect / 2, 0.62f, 0.085f, t.title, 1, 1, 1, t.alpha);
    text_centred_at(aspect / 2, 0.54f, 0.05f, t.length, 1, 0.9f, 0.6f, t.alpha);
}

// The board's columns, in character widths from its left edge.
constexpr float BOARD_COLUMNS[5] = {0.5f, 5, 9.5f, 18, 28};
constexpr float BOARD_WIDTH = 32;

void draw_board(const TimingBoard& b, float aspect)
{
    if (!b.shown)
        return;
    // Four extra lines beyond the rows and penalties leave room for the title, the headings, the
    // total time and a gap.
    int lines = int(b.rows.size()) + int(b.penalties.size()) + 4;
    // Rows are 0.038 high unless that would overflow 86% of the screen; 30 rows, 2 penalties and 4
    // extra lines give 36 lines at about 0.024 each.
    float row = std::min(0.038f, 0.86f / float(lines));
    float cell = text_width("0") * row;  // one character's width
    // The width is 32 character cells, but no wider than the screen minus its margins; cells past
    // that overflow, since row text is not shrunk.
    float width = std::min(BOARD_WIDTH * cell, aspect - 2 * MARGIN);
    float height = row * float(lines) + row * 0.8f;
    // The box is centred on the screen both ways.
    float x0 = (aspect - width) / 2, top = 0.5f + height / 2;
    rect(x0, top - height, x0 + width, top, 0, 0, 0, 0.6f);
    float y = top - row * 1.4f;
    text_centred_at(aspect / 2, y, row * 1.2f, b.title, 1, 0.85f, 0.2f);
    y -= row * 1.2f;
    const char* heads[5] = {"No.", "Lap", "Gap", "Best Time", "BLap"};
    for (int k = 0; k < 5; k++)
        text_at(x0 + BOARD_COLUMNS[k] * cell, y, row * 0.9f, 0, heads[k], 0.6f, 0.8f, 1);
    for (size_t i = 0; i < b.rows.size(); i++) {
        const TimingBoardRow& r = b.rows[i];
        y -= row;
        // Every second row gets a faint light band so rows stay readable across the wide columns.
        if (i % 2 == 1)
            rect(x0, y - row * 0.1f, x0 + width, y + row * 0.9f, 1, 1, 1, 0.12f);
        float shade = r.viewed ? 1.0f : 0.78f;
        const std::string* cells[5] = {&r.number, &r.lap, &r.gap, &r.best_time, &r.best_lap};
        for (int k = 0; k < 5; k++)
            text_at(x0 + BOARD_COLUMNS[k] * cell, y, row * 0.9f, 0, *cells[k], shade, shade, shade);
    }
    if (!b.total_time.empty()) {
        y -= row * 1.3f;
        // The total time and the penalties are shrunk to stay inside the board, one character in
        // from each side.
        text_at(x0 + cell, y, row * 0.9f, width - 2 * cell, b.total_time, 1, 1, 1);
    }
    for (const std::string& p : b.penalties) {
        y -= row;
        text_at(x0 + cell, y, row * 0.9f, width - 2 * cell, p, 1, 0.2f, 0.15f);
    }
}

void draw_lines(const HudOverlay& o)
{
    // Stats go down from the top-left corner, then a half-line gap and the messages; the gap is
    // left out when there are no stats.
    float y = 1 - MARGIN - STATS_LINE;
    for (const std::string& s : o.stats) {
        text_at(MARGIN, y, STATS_LINE, 0, s, 1, 1, 1);
        y -= STATS_LINE * 1.1f;
    }
    if (!o.stats.empty())
        y -= STATS_LINE * 0.5f;
    for (const std::string& s : o.messages) {
        text_at(MARGIN, y, STATS_LINE, 0, s, 1, 1, 0.85f);
        y -= STATS_LINE * 1.1f;
    }
}

}  // namespace

void hud_draw_instruments(const HudInstruments& in, int width, int height)
{
    if (!in.shown || width < 1 || height < 1)
        return;
    float aspect = aspect_of(width, height);
    begin_2d(width, height);
    // Later parts draw over earlier ones, so the order sets what covers what where they overlap.
    draw_pit_board(in.pit_board);
    draw_tachometer(in, aspect);
    if (in.lean_indicator)
        draw_lean_indicator(in, aspect);
    draw_lapping_box(in.lapping, aspect);
    end_2d();
}

void hud_draw_overlay(const HudOverlay& o, int width, int height)
{
    if (width < 1 || height < 1)
        return;
    float aspect = aspect_of(width, height);
    begin_2d(width, height);
    draw_map(o, aspect);
    draw_title(o.title, aspect);
    draw_board(o.board, aspect);
    draw_lines(o);
    end_2d();
}

void hud_tach_placement(int width, int height, float* centre_x, float* centre_y, float* radius)
{
    float x0, y0;
    tach_box(aspect_of(width, height), &x0, &y0);
    // One HUD unit is the window's height in pixels; at 1920 x 1080 the centre is about (1752.6,
    // 167.4) with radius 145.8, measured on the HUD's own axes.
    float unit = float(height);
    *centre_x = (x0 + TACH_SIZE / 2) * unit;
    *centre_y = (y0 + TACH_SIZE / 2) * unit;
    *radius = TACH_SIZE / 2 * unit;
}
