// The game's race-server connection: connecting from the command line or
// the "Multiplayer" screen, the connection step of every tick, the clock
// factor, the ping line, and leaving.
#include "core/app/app_scene.h"
#include "core/app/app_state.h"

#include "core/roster.h"
#include "files/config.h"
#include "files/stream.h"
#include "net/client_race.h"
#include "platform/clock.h"

#include <cstring>

namespace {

constexpr double TICK = 1.0 / TICKS_PER_SECOND;

// The player's rider as the configuration holds him, for the server.
RiderInfo own_info()
{
    PlayerChoice me = player_choice_from_config(data_file_names());
    RiderInfo info;
    info.bike = me.bike;
    info.number = me.number;
    info.name = config_text("name");
    info.body = me.body;
    info.head = me.helmet;
    info.graphics = me.graphics;
    info.wheels = me.wheels;
    return info;
}

// The "Multiplayer" screen follows the connection: "Connect" or
// "Disconnect", and the table of the server race's riders.
void menu_follow(App& app)
{
    Menu& m = app.menu;
    if (m.connected != app.connected) {
        m.connected = app.connected;
        if (m.screen == SCREEN_MULTIPLAYER) {
            int current = m.current;
            menu_open(&m, SCREEN_MULTIPLAYER);
            m.current = current;
        }
    }
    m.server_riders.clear();
    if (m.screen != SCREEN_MULTIPLAYER || !app.connected)
        return;
    const NetClient& c = app.net;
    for (int j = 0; j < NET_SLOTS; ++j) {
        bool own = j == c.slot;
        const NetSlot& slot = c.slots[j];
        if (!own && !slot.remote)
            continue;
        const RiderInfo& info = own ? c.own_info : slot.info;
        int ping = own ? c.ping : slot.ping;
        m.server_riders.push_back({std::to_string(j + 1), std::to_string(int(ping * TICK * 1000)), info.number,
                                   info.bike, info.name});
    }
}

}  // namespace

void app_net_connect(App& app, const std::string& target)
{
    NetClient& c = app.net;
    c.password = app.opts.password;
    c.own_info = own_info();
    c.own_info_changed = false;
    c.arcade_on = std::strcmp(config_choice_label("arcade"), "Yes") == 0;
    c.messages = &app.messages;
    c.lag.delay = app.opts.fake_lag;
    c.lag.loss = app.opts.fake_loss;
    c.record_demo = std::strcmp(config_choice_label("record"), "Yes") == 0;
    c.local_lineup = LINEUP_HUMAN;
    c.skill = config_choice("skill");
    net_connect(&c, target, app.clock.real_clock);
    app.connected = net_connected(&c);
}

void app_net_leave(App& app)
{
    if (net_connected(&app.net))
        net_disconnect_now(&app.net);
    app.connected = false;
    app.ping = PingInfo();
}

void app_net_rider_info_changed(App& app)
{
    app.net.own_info = own_info();
    app.net.own_info_changed = net_connected(&app.net);
}

bool app_net_pass(App& app)
{
    NetClient& c = app.net;
    if (!net_connected(&c)) {
        app.connected = false;
        menu_follow(app);
        return true;
    }
    app.paused = false;
    int started = c.sessions_started;
    // Not while the rider's look is being changed on the setup screens.
    bool may_send_info = app.menu.screen != SCREEN_BIKE_SETUP && app.menu.screen != SCREEN_LIST;
    net_pass(&c, &app.session, app.clock.real_clock, may_send_info);
    if (c.sessions_started != started) {
        // The connection set a race up: its track gets its render state.
        app_scene_session_started(app.scene, app.session, &app.messages, app.clock.real_clock);
        app.viewed_slot = app.session.race.viewed_slot;
        app.player_log_second = -1;
        app_place_free_camera(app);
    }
    app.connected = net_connected(&c);
    menu_follow(app);
    const Session& s = app.session;
    app.ping.shown = app.connected && c.slot < NET_NO_SLOT;
    app.ping.ping_ms = int(c.ping * TICK * 1000);
    app.ping.offset_ms = int((c.server_tick_estimate - s.race.timing.clock) * TICK * 1000);
    // Connected, the race runs once the server has given a tick.
    return !app.connected || (c.state == NET_RACING && c.latest_server_tick > 0);
}

double app_net_clock_factor(const App& app)
{
    const RaceTiming& t = app.session.race.timing;
    return net_clock_factor(&app.net, t.clock, t.start_tick);
}

bool app_net_warmup(const App& app)
{
    return net_warmup(&app.net) && app.net.state == NET_RACING;
}

void app_net_keep_alive(App& app)
{
    // The real clock stands still while a session loads: the wall time
    // since the frame's timing step carries it on.
    double now = app.clock.real_clock + (clock_seconds(clock_now()) - app.frame_now);
    net_keep_alive(&app.net, now);
}
