// The production pool alone: results in order whichever thread filled them, a stop between
// groups, and a failure of a job or of the caller that leaves no job behind.
#include "produce/FillPool.h"
#include "common/Namespaces.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

using namespace tess::all;

namespace {

using namespace std::chrono_literals;
using Results = std::vector<int>;

// A door the first jobs wait at, so that a test knows what is under way.
class Door {
public:
    void wait() {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
    }
    void waitForWaiting(int n) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_waiting >= n; });
    }
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waiting = 0;
    bool m_open = false;
};

// Group g holds g % 3 + 1 jobs; job j of it gives g * 10 + j.
Results expectedUpTo(int groups) {
    Results all;
    for (int g = 0; g < groups; ++g)
        for (int j = 0; j <= g % 3; ++j)
            all.push_back(g * 10 + j);
    return all;
}

} // namespace

TEST(FillPool, ResultsComeBackInGroupOrderOnAnyNumberOfThreads) {
    FillPool pool(3);
    // Without a pool, with one, and with the calling thread helping early (few groups ahead).
    for (const auto& [usePool, ahead] : {std::pair{false, 8}, {true, 64}, {true, 2}}) {
        SCOPED_TRACE(ahead);
        std::atomic<int> ran{0};
        int known = 0;
        std::mt19937 random(7);
        Results taken;
        std::vector<std::size_t> sizes;
        OrderedRun<int> run(usePool ? &pool : nullptr, std::size_t(ahead));
        constexpr int kGroups = 300;
        for (int g = 0; g < kGroups; ++g) {
            run.beginGroup();
            for (int j = 0; j <= g % 3; ++j) {
                if (j == 1 && g % 2 == 0) { // some results are known when added
                    run.addResult(g * 10 + j);
                    ++known;
                    continue;
                }
                const auto pause = std::chrono::microseconds(random() % 200);
                run.addJob([&ran, pause, value = g * 10 + j](int slot) {
                    EXPECT_GE(slot, 0);
                    EXPECT_LE(slot, 3);
                    std::this_thread::sleep_for(pause);
                    ++ran;
                    return value;
                });
            }
            run.collect([&](Results&& r) {
                sizes.push_back(r.size());
                taken.insert(taken.end(), r.begin(), r.end());
            });
            EXPECT_LE(run.pending(), std::size_t(2 * ahead) + 1);
        }
        run.finishAll([&](Results&& r) {
            sizes.push_back(r.size());
            taken.insert(taken.end(), r.begin(), r.end());
        });
        EXPECT_EQ(taken, expectedUpTo(kGroups));
        ASSERT_EQ(sizes.size(), std::size_t(kGroups)) << "one hand-back per group";
        EXPECT_EQ(ran.load() + known, int(taken.size())) << "each job ran once";
    }
}

// Stop: the jobs not started are dropped; a group with a job under way is finished whole (its
// dropped job filled on the calling thread); the groups not started are never handed back.
TEST(FillPool, AStopFallsBetweenGroups) {
    FillPool pool(2);
    Door door;
    std::atomic<int> ran{0};
    OrderedRun<int> run(&pool, 100);
    for (int g = 0; g < 10; ++g) {
        run.beginGroup();
        for (int j = 0; j < 3; ++j) {
            run.addJob([&, g, j](int) {
                if (g == 0 && j < 2)
                    door.wait(); // both workers are held in the first group
                ++ran;
                return g * 10 + j;
            });
        }
        run.collect([](Results&&) { FAIL() << "nothing is finished before the door opens"; });
    }
    door.waitForWaiting(2);
    run.stop();
    EXPECT_EQ(ran.load(), 1) << "the first group's third job, filled here";
    door.open();
    std::vector<Results> taken;
    run.finishAll([&](Results&& r) { taken.push_back(r); });
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0], (Results{0, 1, 2}));
    pool.waitIdle();
    EXPECT_EQ(ran.load(), 3);

    // The pool serves the next run as before.
    OrderedRun<int> next(&pool, 4);
    for (int g = 0; g < 20; ++g) {
        next.beginGroup();
        next.addJob([g](int) { return g * 10; });
    }
    Results values;
    next.finishAll([&](Results&& r) { values.insert(values.end(), r.begin(), r.end()); });
    EXPECT_EQ(values.size(), 20u);
    EXPECT_EQ(values.back(), 190);
}

// A job that throws ends the run when its turn comes: the groups before it are handed back, the
// exception reaches the caller, and after drain every job that ran was either handed back or is
// the one that threw, so nothing written goes unlisted.
TEST(FillPool, AJobThatThrowsEndsTheRunCleanly) {
    FillPool pool(2);
    for (const bool usePool : {true, false}) {
        SCOPED_TRACE(usePool);
        std::atomic<int> ran{0};
        OrderedRun<int> run(usePool ? &pool : nullptr, 8);
        Results taken;
        const auto take = [&](Results&& r) { taken.insert(taken.end(), r.begin(), r.end()); };
        try {
            for (int g = 0; g < 60; ++g) {
                run.beginGroup();
                for (int j = 0; j < 2; ++j) {
                    run.addJob([&ran, g, j](int) {
                        std::this_thread::sleep_for(50us);
                        ++ran;
                        if (g == 20 && j == 1)
                            throw std::runtime_error("disk full");
                        return g * 10 + j;
                    });
                }
                run.collect(take);
            }
            run.finishAll(take);
            ADD_FAILURE() << "the failure is not passed on";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "disk full");
        }
        ASSERT_EQ(taken.size(), 40u);
        for (std::size_t i = 0; i < 40; ++i)
            EXPECT_EQ(taken[i], int(i / 2 * 10 + i % 2));
        run.drain(take);
        // The failed group's other job is kept; everything that ran is accounted for.
        EXPECT_EQ(taken[40], 200);
        EXPECT_EQ(int(taken.size()) + 1, ran.load());
        const int after = ran.load();
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(ran.load(), after) << "no job runs after the run ended";
    }
}

// The caller fails while the workers still have its jobs: leaving the run's scope waits for the
// jobs under way and drops the rest, before what they use is freed.
TEST(FillPool, ACallerFailureLeavesNoJobBehind) {
    FillPool pool(2);
    std::atomic<int> ran{0};
    for (int round = 0; round < 5; ++round) {
        try {
            std::vector<int> values(200, round); // freed as the caller unwinds
            OrderedRun<int> run(&pool, 64);
            for (int g = 0; g < 200; ++g) {
                run.beginGroup();
                run.addJob([&values, &ran, g](int) {
                    std::this_thread::sleep_for(100us);
                    ++ran;
                    return values[std::size_t(g)];
                });
                if (g == 120)
                    throw std::runtime_error("store failed");
                run.collect([](Results&&) {});
            }
        } catch (const std::runtime_error&) {
        }
        const int after = ran.load();
        std::this_thread::sleep_for(10ms);
        EXPECT_EQ(ran.load(), after) << "no job runs after the run's scope is left";
    }
}
