// kestrum-sim --connect: every rider joins a race server as a client of its
// own, with its own socket and its own session, and rides with the robot
// or follow driver. The server's clock paces the race; --time-scale runs
// the whole of it (the pacing, repeats and timeouts) that many times
// faster, for tests against a server started with the same scale.
#include "sim_net.h"

#include "core/message_log.h"
#include "core/roster.h"
#include "core/session.h"
#include "net/client.h"
#include "physics/bike.h"
#include "physics/rider.h"
#include "platform/clock.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ode/ode.h>
#include <string>
#include <vector>

namespace {

constexpr double TICK = 1.0 / 128;

struct SimClient {
    std::unique_ptr<Session> session;
    NetClient client;
    MessageLog messages;     // what the client reported, newest last
    double simulated = 0;    // the time its ticks have reached, scaled seconds
    double target = 0;       // the time they must reach
    bool done = false;       // its race's results are final (or it lost the server)
    std::string order;       // the finishing order it saw, rider numbers
    bool finished_ok = false;
    NetState last_state = NET_OFF;  // the connection's state before its latest pass (where it was when it closed)
    int last_slot = NET_NO_SLOT;    // its slot then
};

// The physics world is one for the process: while one client's session
// steps, every other client's own rider is set aside so that it is moved
// only by its own session's steps.
void set_bodies(Session* s, bool enabled)
{
    for (Rider& r : s->riders) {
        if (!r.bike || r.driver == DRIVER_EXTERNAL)
            continue;
        for (int b = 0; b < BIKE_BODY_COUNT; ++b)
            if (enabled)
                dBodyEnable(r.bike->body[b]);
            else
                dBodyDisable(r.bike->body[b]);
    }
}

std::string standings_text(const Session* s)
{
    const RaceTiming& t = s->race.timing;
    const Standing* st = t.results_final ? t.final_standings : t.standings;
    int n = t.results_final ? t.final_count : t.standings_count;
    std::string out;
    for (int i = 0; i < n; ++i) {
        const Rider& r = s->riders[st[i].slot];
        out += (i ? " " : "") + std::string("#") + (r.bike ? r.bike->number : "?");
    }
    return out;
}

double scaled_now(double scale, double start) { return (clock_seconds(clock_now()) - start) * scale; }

// The clients of one run. While one client's session is being set up (a
// second or more on a loaded machine), no other client has its pass, so
// the set-up's progress keeps every connection alive: otherwise a server
// would drop riders who merely waited their turn.
struct SimRun {
    std::vector<std::unique_ptr<SimClient>> clients;
    double time_scale = 1;
    double wall_start = 0;
};

void keep_everyone_alive(void* context, const char*)
{
    SimRun& run = *static_cast<SimRun*>(context);
    double now = scaled_now(run.time_scale, run.wall_start);
    for (auto& c : run.clients)
        net_keep_alive(&c->client, now);
}

}  // namespace

int sim_net_run(const SimOptions& o)
{
    SimRun run;
    run.time_scale = o.time_scale;
    std::vector<std::unique_ptr<SimClient>>& clients = run.clients;
    for (int i = 0; i < o.riders; ++i) {
        auto c = std::make_unique<SimClient>();
        c->session = std::make_unique<Session>();
        Session* s = c->session.get();
        s->settings.learn = false;
        s->settings.follow_course = o.driver == SIM_DRIVER_FOLLOW;
        s->settings.robot_bike = o.bike;
        if (o.seed >= 0)
            s->settings.seed = o.seed + i;
        // The track loaded beforehand (a session without riders), so that
        // joining the server's race on it does not hold the client up.
        s->settings.track = o.track;
        SessionParams empty;
        empty.lineup.fill(LINEUP_EMPTY);
        session_start(s, empty);
        s->progress = keep_everyone_alive;
        s->progress_context = &run;
        NetClient& n = c->client;
        message_log_clear(&c->messages);
        n.messages = &c->messages;
        n.local_lineup = LINEUP_ROBOT;
        n.skill = o.skill;
        n.password = o.password;
        n.lag.delay = lag_delay_from_ms(o.fake_lag_ms);
        n.lag.loss = lag_loss_clamp(o.fake_loss);
        n.lag.random = 12345u + 7919u * (unsigned)i;
        n.own_info.bike = o.bike.empty() ? "kx125" : o.bike;
        n.own_info.number = std::to_string(i + 1);
        n.own_info.name = "sim " + std::to_string(i + 1);
        clients.push_back(std::move(c));
    }
    double wall_start = run.wall_start = clock_seconds(clock_now());
    double now = 0;
    for (auto& c : clients)
        if (!net_connect(&c->client, o.connect, now)) {
            std::fprintf(stderr, "kestrum-sim: can't reach the server '%s'\n", o.connect.c_str());
            for (auto& e : clients)
                session_end(e->session.get());
            return 1;
        }
    double cap = o.max_seconds > 0 ? o.max_seconds : (o.minutes * 60 + o.laps * 180 + 120);
    double last = 0;
    // Until every client is done and has nothing left for the server to
    // acknowledge.
    auto settled = [&]() {
        for (auto& c : clients)
            if (!c->done || (net_connected(&c->client) && !c->client.outgoing.messages.empty()))
                return false;
        return true;
    };
    while (!settled() && now < cap) {
        now = scaled_now(o.time_scale, wall_start);
        double advance = std::min(now - last, 0.125);
        last = now;
        for (size_t i = 0; i < clients.size(); ++i) {
            SimClient& c = *clients[i];
            Session* s = c.session.get();
            NetClient& n = c.client;
            if (c.done) {
                // Still answering the server (acknowledgments, the last gate
                // report) until everyone is done.
                if (net_connected(&n))
                    net_pass(&n, s, now);
                continue;
            }
            c.target += advance * net_clock_factor(&n, s->race.timing.clock, s->race.timing.start_tick);
            for (auto& other : clients)
                if (other.get() != &c)
                    set_bodies(other->session.get(), false);
            set_bodies(s, true);
            rider_set_ground(&s->track.hf);
            while (c.simulated < c.target && !c.done) {
                c.simulated += TICK;
                c.last_state = n.state;
                c.last_slot = n.slot;
                net_pass(&n, s, now);
                if (!net_connected(&n)) {
                    c.done = true;
                    break;
                }
                if (n.state == NET_RACING && n.latest_server_tick > 0 && s->track.loaded) {
                    if (n.slot < NET_NO_SLOT)
                        s->riders[n.slot].follower.speed_limit = sim_pace_of(o, (int)i);
                    simulation_tick(s);
                }
                // Final when everyone finished, or when the server ended the
                // race by announcing the next.
                bool ours = n.state == NET_RACING || n.state == NET_NEW_RACE;
                if (ours && s->race.server_race && s->race.timing.results_final) {
                    c.order = standings_text(s);
                    c.finished_ok = true;
                    c.done = true;
                }
            }
        }
        for (auto& c : clients)
            set_bodies(c->session.get(), true);
        double next = (now + TICK) / o.time_scale + wall_start;
        double wait = next - clock_seconds(clock_now());
        if (wait > 0)
            sleep_for(0, (int32_t)(wait * 1e6));
    }
    int status = 0;
    for (size_t i = 0; i < clients.size(); ++i) {
        SimClient& c = *clients[i];
        const NetClient& n = c.client;
        if (c.finished_ok)
            std::printf("client %zu slot %d finishing order: %s\n", i + 1, n.slot, c.order.c_str());
        else {
            std::string last = message_log_line(&c.messages, 0);
            if (!last.empty() && last.back() == '\n')
                last.pop_back();
            const Session* s = c.session.get();
            int gates = c.last_slot < NET_NO_SLOT ? s->riders[c.last_slot].progress.gates_passed : 0;
            std::printf("client %zu slot %d: no results (%s, before that %s; clock %d, start %d, server %d; gates passed "
                        "%d; last said: %s)\n",
                        i + 1, c.last_slot, net_state_name(n.state), net_state_name(c.last_state),
                        s->race.timing.clock, s->race.timing.start_tick, n.server_tick_estimate, gates, last.c_str());
            status = 1;
        }
        std::printf("client %zu received %lld datagrams (%lld ignored), %lld bytes in, %lld bytes out\n", i + 1,
                    n.datagrams_in, n.datagrams_ignored, n.bytes_in, n.bytes_out);
    }
    for (auto& c : clients) {
        net_disconnect_now(&c->client);
        session_end(c->session.get());
    }
    return status;
}
