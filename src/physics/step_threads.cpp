#include "physics/step_threads.h"

#include "core/workers.h"

#include <ode/threading.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// Threads the library is told serve it, whatever the real count: it sizes
// its island solve by this number, so the arithmetic never depends on how
// many threads there really are. Islands are shared out up to this many
// ways; the real threads take them as they come free.
const unsigned REPORTED_THREADS = 2;
const int QUEUES = int(REPORTED_THREADS) + 1;  // one a thread slot, the last shared
const int SHARED = QUEUES - 1;

struct Wait {
    bool done = false;
    int fault = 0;
};

// One posted call. It starts once `pending` (its dependencies) reaches
// zero; while it runs, one more stands for the running function, so it
// completes when the function has returned and every dependency added
// from inside it has completed.
struct Call {
    dThreadedCallFunction* func = nullptr;
    void* context = nullptr;
    dcallindex_t index = 0;
    long pending = 0;           // >= 0: dependencies still outstanding
    bool started = false;       // the function has been taken to run
    int fault = 0;              // this call or a dependency failed
    int* fault_out = nullptr;   // the poster's summary, written on completion
    Call* dependent = nullptr;  // released by this call's completion
    Wait* wait = nullptr;       // signalled by this call's completion
    int queue = SHARED;         // where it waits to run once ready
    Call* next = nullptr;       // the next call of its ready queue or of the free list
};

// Calls free to run, first posted first: a list through the calls
// themselves, so that queueing allocates nothing.
struct ReadyQueue {
    Call* head = nullptr;
    Call* tail = nullptr;
};

struct MutexGroup {
    std::vector<std::mutex> locks;
    explicit MutexGroup(size_t n) : locks(n) {}
};

}  // namespace

struct StepThreads {
    std::mutex lock;                   // guards every field below and every Call
    std::condition_variable changed;   // a call became ready, a wait or the step ended
    ReadyQueue ready[QUEUES];          // calls free to run, by queue
    Call* free_calls = nullptr;        // completed calls kept for reuse
    std::vector<Call*> all_calls;      // every call ever made, to free at the end
    bool stepping = false;             // a step is under way
    dThreadingFunctionsInfo functions{};
};

namespace {

// The queue of the thread running a call (-1 outside one): calls a call
// posts run on its thread, so one island's solve never spreads.
thread_local int t_queue = -1;
thread_local int t_slot = SHARED;  // this thread's queue while it serves a step

StepThreads* of(dThreadingImplementationID impl) { return reinterpret_cast<StepThreads*>(impl); }
Call* of(dCallReleaseeID r) { return reinterpret_cast<Call*>(r); }

Call* call_new(StepThreads* t)
{
    Call* c = t->free_calls;
    if (c) {
        t->free_calls = c->next;
        *c = Call{};
        return c;
    }
    c = new Call{};
    t->all_calls.push_back(c);
    return c;
}

void make_ready(StepThreads* t, Call* c)
{
    ReadyQueue& q = t->ready[c->queue];
    c->next = nullptr;
    if (q.tail)
        q.tail->next = c;
    else
        q.head = c;
    q.tail = c;
    // A call for this thread's own queue waits for it; the others are told.
    if (c->queue != t_slot)
        t->changed.notify_all();
}

void release(StepThreads* t, Call* c);

void complete(StepThreads* t, Call* c)
{
    if (c->fault_out)
        *c->fault_out = c->fault;
    if (c->wait) {
        c->wait->done = true;
        c->wait->fault = c->fault;
        t->changed.notify_all();
    }
    Call* dependent = c->dependent;
    int fault = c->fault;
    c->next = t->free_calls;
    t->free_calls = c;
    if (dependent) {
        dependent->fault |= fault;
        release(t, dependent);
    }
}

// One dependency of c (or its running function) is over.
void release(StepThreads* t, Call* c)
{
    if (--c->pending > 0)
        return;
    if (c->started)
        complete(t, c);
    else
        make_ready(t, c);
}

Call* take(StepThreads* t, int slot)
{
    for (int k : {slot, SHARED}) {
        if (k < 0 || !t->ready[k].head)
            continue;
        ReadyQueue& q = t->ready[k];
        Call* c = q.head;
        q.head = c->next;
        if (!q.head)
            q.tail = nullptr;
        c->started = true;
        c->pending = 1;  // the function itself
        return c;
    }
    return nullptr;
}

// Runs c with the lock released; calls it posts stay on this thread.
void run(StepThreads* t, std::unique_lock<std::mutex>& l, Call* c, int slot)
{
    l.unlock();
    int outer = t_queue;
    t_queue = slot;
    int ok = c->func(c->context, c->index, reinterpret_cast<dCallReleaseeID>(c));
    t_queue = outer;
    l.lock();
    if (!ok)
        c->fault = 1;
    release(t, c);
}

// --- The functions the library calls ---

dMutexGroupID mutex_group_alloc(dThreadingImplementationID, dmutexindex_t count, const char* const*)
{
    return reinterpret_cast<dMutexGroupID>(new MutexGroup(count));
}
void mutex_group_free(dThreadingImplementationID, dMutexGroupID g)
{
    delete reinterpret_cast<MutexGroup*>(g);
}
void mutex_lock(dThreadingImplementationID, dMutexGroupID g, dmutexindex_t i)
{
    reinterpret_cast<MutexGroup*>(g)->locks[i].lock();
}
void mutex_unlock(dThreadingImplementationID, dMutexGroupID g, dmutexindex_t i)
{
    reinterpret_cast<MutexGroup*>(g)->locks[i].unlock();
}

dCallWaitID wait_alloc(dThreadingImplementationID) { return reinterpret_cast<dCallWaitID>(new Wait); }
void wait_reset(dThreadingImplementationID impl, dCallWaitID w)
{
    std::lock_guard<std::mutex> l(of(impl)->lock);
    *reinterpret_cast<Wait*>(w) = Wait{};
}
void wait_free(dThreadingImplementationID, dCallWaitID w) { delete reinterpret_cast<Wait*>(w); }

void call_post(dThreadingImplementationID impl, int* fault_out, dCallReleaseeID* releasee_out,
               ddependencycount_t dependencies, dCallReleaseeID dependent, dCallWaitID wait,
               dThreadedCallFunction* func, void* context, dcallindex_t index, const char*)
{
    StepThreads* t = of(impl);
    std::lock_guard<std::mutex> l(t->lock);
    Call* c = call_new(t);
    c->func = func;
    c->context = context;
    c->index = index;
    c->pending = long(dependencies);
    c->fault_out = fault_out;
    c->dependent = of(dependent);
    c->wait = reinterpret_cast<Wait*>(wait);
    c->queue = t_queue >= 0 ? t_queue : SHARED;
    if (fault_out)
        *fault_out = 0;
    if (releasee_out)
        *releasee_out = reinterpret_cast<dCallReleaseeID>(c);
    if (c->pending == 0)
        make_ready(t, c);
}

void call_alter(dThreadingImplementationID impl, dCallReleaseeID target, ddependencychange_t change)
{
    StepThreads* t = of(impl);
    std::lock_guard<std::mutex> l(t->lock);
    Call* c = of(target);
    c->pending += long(change) + 1;
    release(t, c);
}

// Waits by running what is ready (the library waits only from outside its
// calls, on the thread that stepped).
void call_wait(dThreadingImplementationID impl, int* status_out, dCallWaitID wait, const dThreadedWaitTime*,
               const char*)
{
    StepThreads* t = of(impl);
    Wait* w = reinterpret_cast<Wait*>(wait);
    std::unique_lock<std::mutex> l(t->lock);
    while (!w->done) {
        Call* c = take(t, t_slot);
        if (c)
            run(t, l, c, t_slot);
        else
            t->changed.wait(l);
    }
    if (status_out)
        *status_out = 1;
}

unsigned thread_count(dThreadingImplementationID) { return REPORTED_THREADS; }
// The library says before each step how many calls may be under way at
// once: they are made now, so a step in mid-race allocates nothing.
int preallocate(dThreadingImplementationID impl, ddependencycount_t calls)
{
    StepThreads* t = of(impl);
    std::lock_guard<std::mutex> l(t->lock);
    while (t->all_calls.size() < calls) {
        Call* c = new Call{};
        t->all_calls.push_back(c);
        c->next = t->free_calls;
        t->free_calls = c;
    }
    return 1;
}

// --- One step on the workers ---

struct StepJob {
    StepThreads* threads;
    dWorldID world;
    double dt;
};

// Job 0 steps the world; the others run the islands' calls until it ends.
void step_job(void* ctx, int index)
{
    StepJob& job = *static_cast<StepJob*>(ctx);
    StepThreads* t = job.threads;
    int slot = index % int(REPORTED_THREADS);
    t_slot = slot;
    if (index == 0) {
        dWorldStep(job.world, job.dt);
        std::lock_guard<std::mutex> l(t->lock);
        t->stepping = false;
        t->changed.notify_all();
    } else {
        std::unique_lock<std::mutex> l(t->lock);
        while (t->stepping) {
            Call* c = take(t, slot);
            if (c)
                run(t, l, c, slot);
            else
                t->changed.wait(l);
        }
    }
    t_slot = SHARED;
}

}  // namespace

StepThreads* step_threads_attach(dWorldID world)
{
    StepThreads* t = new StepThreads;
    dThreadingFunctionsInfo& f = t->functions;
    f.struct_size = sizeof f;
    f.alloc_mutex_group = mutex_group_alloc;
    f.free_mutex_group = mutex_group_free;
    f.lock_group_mutex = mutex_lock;
    f.unlock_group_mutex = mutex_unlock;
    f.alloc_call_wait = wait_alloc;
    f.reset_call_wait = wait_reset;
    f.free_call_wait = wait_free;
    f.post_call = call_post;
    f.alter_call_dependencies_count = call_alter;
    f.wait_call = call_wait;
    f.retrieve_thread_count = thread_count;
    f.preallocate_resources_for_calls = preallocate;
    dWorldSetStepThreadingImplementation(world, &f, reinterpret_cast<dThreadingImplementationID>(t));
    return t;
}

void step_threads_detach(dWorldID world, StepThreads* t)
{
    if (!t)
        return;
    dWorldSetStepThreadingImplementation(world, nullptr, nullptr);
    for (Call* c : t->all_calls)
        delete c;
    delete t;
}

void step_threads_step(StepThreads* t, dWorldID world, double dt, Workers* workers)
{
    {
        std::lock_guard<std::mutex> l(t->lock);
        t->stepping = true;
    }
    StepJob job{t, world, dt};
    workers_run(workers, workers_count(workers), step_job, &job);
}
