// The world step's islands (bikes that do not touch each other) stepped on
// several threads. The physics library hands its work out as calls with
// dependencies; this runs every call of one island's solve on the thread
// that took the island, one after another in the order posted, so an
// island comes out bit for bit the same whichever thread stepped it and
// however many there are.
#pragma once
#include "physics/ode_double.h"

struct StepThreads;
struct Workers;

// Makes the call runner and gives it to the world's step; null when the
// library refuses it (the world then steps on its own).
StepThreads* step_threads_attach(dWorldID world);
// Takes it back from the world and frees it.
void step_threads_detach(dWorldID world, StepThreads* t);
// One dWorldStep of dt, its islands shared out among the workers' threads
// (null: the caller alone).
void step_threads_step(StepThreads* t, dWorldID world, double dt, Workers* workers);
