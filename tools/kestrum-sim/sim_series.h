// kestrum-sim --series: a points series run headless, a robot riding in
// the player's place, each result recorded into the standings file in the
// user folder, then the series table printed.
#pragma once
#include "sim_options.h"

// Runs the series' next events (all that remain, or o.events of them).
// Returns the process status: 0, or 1 with a message on standard error.
int sim_series_run(const SimOptions& o);
