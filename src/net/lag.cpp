/*
 * Simulates network lag and loss for received datagrams. lag_put drops each incoming datagram by
 * chance using a small generator kept in the pool, and stamps and queues the rest. lag_take
 * releases them oldest first once the pool's delay has passed since their stamp.
 */
#include "net/lag.h"

#include <algorithm>
#include <cstring>

double lag_delay_from_ms(double ms) { return std::clamp(ms * 0.001, 0.0, 1.0); }
int lag_loss_clamp(int percent) { return std::clamp(percent, 0, 100); }

bool lag_active(const LagPool* pool) { return pool->delay > 0 || pool->loss > 0; }

namespace {
int next_random(LagPool* pool)
{
    // Linear congruential step on the pool's own state, so drop decisions repeat for a given seed;
    // bits 16..30 give 0..32767.
    pool->random = pool->random * 1103515245u + 12345u;
    return (int)((pool->random >> 16) & 0x7fff);
}
}  // namespace

void lag_put(LagPool* pool, double now, const NetAddress& from, const uint8_t* data, int length)
{
    // r / 32768 < loss / 100: at 100 % nothing gets through (a bound of
    // loss * 327 would let one datagram in 480 pass).
    if (next_random(pool) * 100 < pool->loss * 32768)
        return;
    if ((int)pool->waiting.size() >= LAG_POOL_MAX || length <= 0)
        return;
    LagDatagram d;
    d.stamp = now;
    d.from = from;
    d.length = std::min(length, NET_DATAGRAM_MAX);
    memcpy(d.data, data, (size_t)d.length);
    pool->waiting.push_back(d);
}

bool lag_take(LagPool* pool, double now, LagDatagram* out)
{
    // Only the front is checked, so a datagram never leaves before an older one.
    if (pool->waiting.empty() || now < pool->waiting.front().stamp + pool->delay)
        return false;
    *out = pool->waiting.front();
    pool->waiting.erase(pool->waiting.begin());
    return true;
}
