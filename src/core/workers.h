// A few threads that share out one job over a range of indices. Every index
// is run exactly once and each job writes only what belongs to its index,
// so what comes out does not depend on how many threads there are or which
// one ran what.
#pragma once

struct Workers;

// A pool of `threads` in all, the caller included (1: everything runs on
// the caller). Null when no thread could be started beyond the caller's.
Workers* workers_start(int threads);
// Stops and frees the pool; null is allowed.
void workers_stop(Workers* w);
// Threads in the pool, the caller included; 1 for null.
int workers_count(const Workers* w);
// Runs job(ctx, i) for i = 0 .. count - 1 on the pool and the caller, and
// returns when every one has returned. Null runs them in order on the caller.
void workers_run(Workers* w, int count, void (*job)(void* ctx, int index), void* ctx);
