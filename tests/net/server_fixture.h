// A race server in-process on loopback with its clock stepped by the test,
// and scripted clients on real sockets that speak the protocol by hand.
#pragma once
#include "net/server.h"
#include "test_support.h"
#include "track/track.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using Datagram = std::vector<uint8_t>;

// Owns one server for a test. ok stays false when the game data or track catalogue is missing or
// the open fails, and each test checks it before sending anything.
struct ServerHarness {
    GameDataScope data;
    Server s;
    NetAddress server_address;
    FILE* log = nullptr;
    bool ok = false;

    explicit ServerHarness(ServerConfig config)
    {
        if (!data.ready || !track_catalogue_build())
            return;
        s.config = config;
        // Binds to loopback on port 0 so the system picks a free port, which is read back below
        // for clients to aim at.
        s.config.bind_ip = 0x7f000001;
        s.config.port = 0;
        log = tmpfile();
        s.log = log;
        std::string error;
        ok = server_open(&s, &error);
        EXPECT_TRUE(ok) << error;
        // Starts the stepped clock at a fixed value; only run advances it afterwards.
        s.now = 1000;
        server_address = {0x7f000001, (uint16_t)udp_local_port(&s.socket)};
    }
    ~ServerHarness()
    {
        server_close(&s);
        if (log)
            fclose(log);
    }

    // Lets the server read what waits and run its ticks for a while.
    void run(double seconds)
    {
        // Runs 128 ticks per simulated second, at least one: run(0.01) gives int(1.28) = 1 tick,
        // and run(1.1) gives 140.
        int ticks = std::max(1, (int)(seconds * 128));
        for (int i = 0; i < ticks; ++i) {
            // Reads what is waiting before each tick, so datagrams sent before run are seen by the
            // first tick.
            server_read_socket(&s, 100000);
            s.now += 1.0 / 128;
            server_tick(&s);
        }
    }

    std::string log_text()
    {
        // Flushes pending server writes and rewinds, so the text returned covers every line logged
        // so far.
        fflush(log);
        rewind(log);
        std::string t;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, log)) > 0)
            t.append(buf, n);
        return t;
    }
};

struct TestClient {
    UdpSocket socket;
    NetAddress server;
    // Stays NET_NO_SLOT until join parses a welcome; slot and connection are then put into each
    // later packet.
    int slot = NET_NO_SLOT;
    int32_t connection = 0;

    explicit TestClient(const NetAddress& to) : server(to) { EXPECT_EQ(udp_open(&socket, 0x7f000001, 0), 0); }
    ~TestClient() { udp_close(&socket); }

    void send(const NetPacket& p) { udp_send(&socket, server, p.data, p.length); }
    void send(const Datagram& d) { udp_send(&socket, server, d.data(), (int)d.size()); }

    std::vector<Datagram> receive()
    {
        std::vector<Datagram> out;
        uint8_t buf[2048];
        NetAddress from;
        int n;
        // Collects queued datagrams until udp_receive gives no positive length.
        while ((n = udp_receive(&socket, &from, buf, sizeof buf)) > 0)
            out.emplace_back(buf, buf + n);
        return out;
    }

    // The newest datagram of a type, or an empty one.
    static Datagram last_of(const std::vector<Datagram>& ds, int type)
    {
        // Scans from the back so the newest match wins; empty datagrams are skipped because they
        // have no type byte.
        for (auto it = ds.rbegin(); it != ds.rend(); ++it)
            if (!it->empty() && (*it)[0] == type)
                return *it;
        return {};
    }

    // Hello, welcome, client information: returns the server's answer to the information.
    std::vector<Datagram> join(ServerHarness& h, const std::string& info, const std::string& password = "")
    {
        NetPacket p;
        packet_hello(&p, !password.empty());
        send(p);
        // One tick lets the server read the hello and answer before the welcome is looked for.
        h.run(0.01);
        Datagram w = last_of(receive(), SPKT_WELCOME);
        ServerPacket sp;
        // With no welcome, w is empty and the parse fails, so join returns nothing and slot keeps
        // its earlier value.
        if (!packet_read_server(w.data(), (int)w.size(), &sp))
            return {};
        slot = sp.slot;
        connection = sp.connection;
        uint8_t proof[4];
        // The proof is computed from the password and this welcome's connection value.
        net_password_proof(password, connection, proof);
        packet_client_info(&p, slot, connection, proof, info);
        send(p);
        h.run(0.01);
        return receive();
    }
};
