// kestrum-sim --connect: the riders race on a race server, each a client
// of its own.
#pragma once
#include "sim_options.h"

// Runs until every client has its race's final results (or the time cap);
// prints each client's finishing order. 0 when every client had results.
int sim_net_run(const SimOptions& o);
