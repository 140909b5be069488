#include "core/workers.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

struct Workers {
    std::vector<std::thread> threads;  // the helpers; the caller of workers_run is one more
    std::mutex lock;                   // guards everything below but `next` and `finished`
    std::condition_variable wake;      // a new run or the stop
    std::condition_variable idle;      // the run's last index done and no helper inside it
    unsigned run = 0;                  // bumped for every run; a helper runs each at most once
    bool stopping = false;
    void (*job)(void*, int) = nullptr;
    void* ctx = nullptr;
    int count = 0;                     // indices of the current run
    std::atomic<int> next{0};          // the next index to hand out
    std::atomic<int> finished{0};      // indices of the current run that returned
    int inside = 0;                    // helpers working on the current run
};

namespace {

// Takes indices until none are left; true when this call finished the run.
bool take_indices(Workers* w, void (*job)(void*, int), void* ctx, int count)
{
    bool last = false;
    for (;;) {
        int i = w->next.fetch_add(1);
        if (i >= count)
            return last;
        job(ctx, i);
        last = w->finished.fetch_add(1) + 1 == count;
    }
}

void helper(Workers* w)
{
    unsigned seen = 0;
    std::unique_lock<std::mutex> l(w->lock);
    for (;;) {
        w->wake.wait(l, [&] { return w->stopping || w->run != seen; });
        if (w->stopping)
            return;
        seen = w->run;
        void (*job)(void*, int) = w->job;
        void* ctx = w->ctx;
        int count = w->count;
        w->inside++;
        l.unlock();
        take_indices(w, job, ctx, count);
        l.lock();
        w->inside--;
        if (w->inside == 0)
            w->idle.notify_all();
    }
}

}  // namespace

Workers* workers_start(int threads)
{
    if (threads <= 1)
        return nullptr;
    Workers* w = new Workers;
    for (int k = 1; k < threads; k++) {
        try {
            w->threads.emplace_back(helper, w);
        } catch (...) {
            break;  // fewer helpers than asked for
        }
    }
    if (w->threads.empty()) {
        delete w;
        return nullptr;
    }
    return w;
}

void workers_stop(Workers* w)
{
    if (!w)
        return;
    {
        std::lock_guard<std::mutex> l(w->lock);
        w->stopping = true;
    }
    w->wake.notify_all();
    for (std::thread& t : w->threads)
        t.join();
    delete w;
}

int workers_count(const Workers* w)
{
    return w ? int(w->threads.size()) + 1 : 1;
}

void workers_run(Workers* w, int count, void (*job)(void* ctx, int index), void* ctx)
{
    if (!w || count <= 1) {
        for (int i = 0; i < count; i++)
            job(ctx, i);
        return;
    }
    {
        // A helper that took the last run late may still be looking at
        // its counters: it leaves before they are reset.
        std::unique_lock<std::mutex> l(w->lock);
        w->idle.wait(l, [&] { return w->inside == 0; });
        w->job = job;
        w->ctx = ctx;
        w->count = count;
        w->next.store(0);
        w->finished.store(0);
        w->run++;
    }
    w->wake.notify_all();
    take_indices(w, job, ctx, count);
    // A helper that wakes after the last index has nothing to do; the run
    // is over once every index returned and no helper still holds it.
    std::unique_lock<std::mutex> l(w->lock);
    w->idle.wait(l, [&] { return w->finished.load() == count && w->inside == 0; });
}
