/*
 * Keeps a newest-first list of server names the player connected to, lets a text field step
 * through it with a cursor, and loads and saves it as numbered config texts. A cursor of -1 means
 * the field shows its own text rather than an entry.
 */
#include "net/server_history.h"

#include "files/config.h"

#include <cstdio>

void server_history_connect(ServerHistory* h, const std::string& name)
{
    h->cursor = -1;
    std::string n = name.substr(0, SERVER_NAME_MAX);
    // The name is cut to SERVER_NAME_MAX first; an empty name, or a repeat of the newest entry,
    // leaves the list unchanged, and otherwise the oldest entry is dropped.
    if (n.empty() || n == h->names[0])
        return;
    for (int i = SERVER_HISTORY_LENGTH - 1; i > 0; --i)
        h->names[i] = h->names[i - 1];
    h->names[0] = n;
}

bool server_history_step(ServerHistory* h, int direction, std::string* field)
{
    int next = h->cursor + (direction > 0 ? 1 : -1);
    // Stepping back past the newest entry returns to -1 without touching the field; it reports
    // true only when it actually left an entry.
    if (next < 0) {
        if (h->cursor < 0)
            return false;
        h->cursor = -1;
        return true;
    }
    // The first empty name ends the list, so later entries are never reached.
    if (next >= SERVER_HISTORY_LENGTH || h->names[next].empty())
        return false;
    h->cursor = next;
    *field = h->names[next];
    return true;
}

void server_history_load(ServerHistory* h)
{
    for (int i = 0; i < SERVER_HISTORY_LENGTH; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "server_name_hist%02d", i);
        h->names[i] = config_text(key);
    }
    h->cursor = -1;
}

void server_history_save(const ServerHistory* h)
{
    for (int i = 0; i < SERVER_HISTORY_LENGTH; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "server_name_hist%02d", i);
        config_set_text(key, h->names[i].c_str());
    }
}
