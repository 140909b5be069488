// The tick shares its per-rider passes out among threads: the pool runs
// every index once, a race comes out bit for bit the same on one thread and
// on two, and once a race is under way a tick allocates nothing.
#include "core/session.h"
#include "core/workers.h"

#include "files/config.h"
#include "files/stream.h"
#include "physics/bike.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

// Allocations counted while `counting` is on, from any thread.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

}  // namespace

// Every form of operator new and delete of the test program is replaced, so
// a counting window sees every allocation and each block goes back the way
// it came.
namespace {

void* counted_alloc(std::size_t n, std::size_t align)
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (n == 0)
        n = 1;
    if (align <= alignof(std::max_align_t))
        return std::malloc(n);
    void* p = nullptr;
    return posix_memalign(&p, align, n) == 0 ? p : nullptr;
}

void* counted_new(std::size_t n, std::size_t align)
{
    void* p = counted_alloc(n, align);
    if (!p)
        throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(std::size_t n) { return counted_new(n, 0); }
void* operator new[](std::size_t n) { return counted_new(n, 0); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted_alloc(n, 0); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted_alloc(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return counted_new(n, std::size_t(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted_new(n, std::size_t(a)); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return counted_alloc(n, std::size_t(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return counted_alloc(n, std::size_t(a));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

struct IndexTally {
    std::vector<std::atomic<int>> runs;
    explicit IndexTally(int n) : runs(size_t(n)) {}
};

void tally(void* ctx, int i)
{
    static_cast<IndexTally*>(ctx)->runs[size_t(i)]++;
}

TEST(Workers, EveryIndexRunsExactlyOnceRunAfterRun)
{
    struct Case {
        int threads, count;
    };
    const Case cases[] = {{1, 0}, {1, 7}, {2, 0}, {2, 1}, {2, 40}, {3, 5}, {4, 1000}};
    for (const Case& c : cases) {
        Workers* w = workers_start(c.threads);
        EXPECT_EQ(workers_count(w), c.threads);
        // Many short runs back to back: a helper that wakes late for one run
        // must never run the next run's indices with the old job.
        for (int run = 0; run < 300; run++) {
            IndexTally t(c.count);
            workers_run(w, c.count, tally, &t);
            for (int i = 0; i < c.count; i++)
                ASSERT_EQ(t.runs[size_t(i)].load(), 1) << c.threads << " threads, index " << i << " of " << c.count;
        }
        workers_stop(w);
    }
}

// The built data set and a scratch user folder for the life of a test, and
// a seeded race of 40 robots on oakbasin.
struct FullField {
    bool ok;
    std::unique_ptr<Session> session = std::make_unique<Session>();
    FullField()
    {
        setenv("RQ_HOME", KESTRUM_GAME_DIR, 1);
        setenv("XDG_DATA_HOME", test_scratch_dir("tick-threads-user").c_str(), 1);
        data_paths_reset();
        ok = test_have_game_data() && physics_world_init();
        config_reset_defaults();
    }
    ~FullField()
    {
        session_end(session.get());
        physics_world_close();
        unsetenv("RQ_HOME");
        unsetenv("XDG_DATA_HOME");
        data_paths_reset();
    }
    bool start(Workers* workers)
    {
        session_end(session.get());
        Session& s = *session;
        s.settings.track = "oakbasin";
        s.settings.seed = 4242;
        s.workers = workers;
        SessionParams p;
        for (int j = 0; j < SLOT_COUNT; j++)
            p.lineup[size_t(j)] = LINEUP_ROBOT;
        if (!session_start(&s, p))
            return false;
        for (const Rider& r : s.riders)
            if (!r.bike)
                return false;
        return true;
    }
    void ticks(int n)
    {
        for (int t = 0; t < n; t++)
            simulation_tick(session.get());
    }
};

// The start is where bikes crowd each other and the statues of the gate,
// so every kind of contact is made in these seconds.
TEST(TickThreads, FortyRidersRaceTheSameOnOneThreadAndOnTwo)
{
    FullField f;
    if (!f.ok)
        GTEST_SKIP() << "data set not built";
    const int ticks = 6 * TICKS_PER_SECOND;
    ASSERT_TRUE(f.start(nullptr));
    f.ticks(ticks);
    uint64_t one = session_state_hash(f.session.get());
    Workers* two = workers_start(2);
    ASSERT_NE(two, nullptr);
    ASSERT_TRUE(f.start(two));
    f.ticks(ticks);
    uint64_t both = session_state_hash(f.session.get());
    session_end(f.session.get());
    workers_stop(two);
    EXPECT_EQ(one, both);
}

TEST(TickThreads, NoTickAllocatesAfterTheFirstSecond)
{
    FullField f;
    if (!f.ok)
        GTEST_SKIP() << "data set not built";
    Workers* two = workers_start(2);
    ASSERT_TRUE(f.start(two));
    f.ticks(TICKS_PER_SECOND);
    allocations = 0;
    counting = true;
    f.ticks(3 * TICKS_PER_SECOND);
    counting = false;
    session_end(f.session.get());
    workers_stop(two);
    EXPECT_EQ(allocations.load(), 0) << "allocations in three seconds of a 40-rider race";
}

}  // namespace
