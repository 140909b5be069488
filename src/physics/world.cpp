#include "physics/bike.h"
#include "physics/step_threads.h"
#include "platform/log.h"

namespace {
dWorldID g_world = nullptr;
dJointGroupID g_contacts = nullptr;
StepThreads* g_step_threads = nullptr;  // runs the step's islands, one thread or several
}  // namespace

bool physics_world_init()
{
    if (g_world)
        return true;
    dInitODE2(0);
    // The headers are checked at compile time; this catches a library built
    // with the other precision behind headers that claim double.
    if (!dCheckConfiguration("ODE_double_precision")) {
        log_printf("Error: the physics library is not the double-precision build\n");
        dCloseODE();
        return false;
    }
    g_world = dWorldCreate();
    dWorldSetGravity(g_world, 0, -32, 0);
    g_contacts = dJointGroupCreate(0);
    g_step_threads = step_threads_attach(g_world);
    return true;
}

void physics_world_close()
{
    if (!g_world)
        return;
    step_threads_detach(g_world, g_step_threads);
    g_step_threads = nullptr;
    dJointGroupDestroy(g_contacts);
    dWorldDestroy(g_world);
    g_contacts = nullptr;
    g_world = nullptr;
    dCloseODE();
}

dWorldID physics_world() { return g_world; }
dJointGroupID physics_contact_group() { return g_contacts; }

void physics_world_step(Workers* workers)
{
    if (!g_world)
        return;
    step_threads_step(g_step_threads, g_world, TICK_SECONDS, workers);
    dJointGroupEmpty(g_contacts);
}
