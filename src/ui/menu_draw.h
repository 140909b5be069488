// Drawing the menus with GL: the translucent backdrop, the corner label,
// the title and every widget of the shown screen as text in boxes. Lays
// the screen out first, so the hit rectangles match what is drawn.
#pragma once

struct ChatLine;
struct Menu;
struct MessageLog;

struct MenuDrawInfo {
    double real_clock = 0;  // seconds since start: the main menu's notice fades in the tenth
    const ChatLine* chat = nullptr;        // the chat line's field and scroll (null: not drawn)
    const MessageLog* messages = nullptr;  // the lines the chat line shows (null: not drawn)
};

// Draws the shown screen over whatever the window holds (nothing when no
// menu is shown).
void menu_draw(Menu* menu, int width, int height, const MenuDrawInfo& info);

// The chat line over the frame already drawn: the window darkened, 50
// lines of the message list (the newest at the bottom unless scrolled back,
// then a row of "^" marks there instead) and the field below them.
void chat_draw(const ChatLine& chat, const MessageLog& messages, int width, int height);

// "Paused" centred one line below the top of the window.
void menu_draw_paused(int width, int height);

// "Warmup mode - collisions disabled" near the bottom: the player rides a
// server's race he has no place in.
void menu_draw_warmup(int width, int height);
