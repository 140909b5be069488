// The multiplayer screen's server-name history: the 16 names connected to
// most recently, newest first, and the cursor the up and down keys move.
#pragma once
#include <string>

constexpr int SERVER_HISTORY_LENGTH = 16;
constexpr int SERVER_NAME_MAX = 126;   // characters kept per name

struct ServerHistory {
    std::string names[SERVER_HISTORY_LENGTH];  // newest first; "" for unused entries
    int cursor = -1;                           // entry shown in the field, -1 a new name
};

// Connecting to a name: unless it is empty or already the newest entry, the
// entries shift down one (the oldest drops) and it becomes the newest. The
// cursor goes back to -1.
void server_history_connect(ServerHistory* h, const std::string& name);

// Up (+1, older) or down (-1, newer) in the field: the cursor steps through
// the non-empty entries and copies the entry into *field; stepping below 0
// leaves the field for a new name (the field is left as it is). False when
// the cursor did not move.
bool server_history_step(ServerHistory* h, int direction, std::string* field);

// Read from and written to the configuration's "server_name_hist%02d" keys.
void server_history_load(ServerHistory* h);
void server_history_save(const ServerHistory* h);
