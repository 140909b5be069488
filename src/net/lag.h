// The test options "--fake-lag" and "--fake-loss": received datagrams wait
// in a pool for the delay, and each is dropped with the given chance.
#pragma once
#include "net/packet.h"
#include "net/udp.h"

#include <cstdint>
#include <vector>

constexpr int LAG_POOL_MAX = 1024;

struct LagDatagram {
    double stamp;                       // real clock when it was received
    NetAddress from;
    int length;                         // 1..NET_DATAGRAM_MAX
    uint8_t data[NET_DATAGRAM_MAX];
};

struct LagPool {
    double delay = 0;                   // seconds, 0..1
    int loss = 0;                       // percent, 0..100
    std::vector<LagDatagram> waiting;   // oldest first, at most LAG_POOL_MAX
    uint32_t random = 12345;            // the drop decisions' generator state
};

// Delay from milliseconds (clamped to 0..1 s) and loss in percent (0..100).
double lag_delay_from_ms(double ms);
int lag_loss_clamp(int percent);

// Whether the pool is in use at all.
bool lag_active(const LagPool* pool);

// Takes a datagram received at `now`: dropped with the loss chance (a
// random value 0..32767 below loss * 327.68), else queued unless the pool is full.
void lag_put(LagPool* pool, double now, const NetAddress& from, const uint8_t* data, int length);

// The oldest datagram whose delay has passed, removed into *out; false when
// none is ready.
bool lag_take(LagPool* pool, double now, LagDatagram* out);
