#pragma once

#include "common/Namespaces.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tess::produce {

// One piece of work for the pool. The pool and the run that made it share it, so neither frees
// it while the other still uses it; its state is the pool's, guarded by the pool's mutex.
class PoolTask {
public:
    virtual ~PoolTask() = default;
    // What the work threw, once the task is settled (done or dropped); null when it did not throw.
    std::exception_ptr error() const { return m_error; }

protected:
    // Does the work on the thread of this slot: 0 is the calling thread, 1… the workers.
    virtual void run(int slot) = 0;

private:
    friend class FillPool;
    enum class State { Queued, Running, Done, Dropped };
    State m_state = State::Queued;
    bool m_awaited = false; // the calling thread sleeps until this one is done
    std::exception_ptr m_error;
};

// Worker threads that run tasks for one calling thread at a time. The calling thread hands tasks
// over and, when it is far enough ahead, fills queued ones itself: a pool of N - 1 workers and
// the calling thread keep N processors busy, and no more threads want them than there are.
// One mutex guards the queue and every task's state. Threads are woken only when one sleeps, and
// the calling thread only for the task it waits for: a wake-up costs a system call, and at
// thousands of documents a second a wake-up per document would add up.
class FillPool {
public:
    explicit FillPool(int workers);
    // Drops what is queued and waits for the tasks under way before the threads end.
    ~FillPool();
    FillPool(const FillPool&) = delete;
    FillPool& operator=(const FillPool&) = delete;

    int workers() const { return int(m_threads.size()); }

    void submit(std::shared_ptr<PoolTask> task);
    // True once the task is done or dropped; its results may then be read without the lock.
    bool settled(const PoolTask& task);
    bool dropped(const PoolTask& task);
    // Until the task is settled: fills queued tasks on the calling thread, oldest first, then
    // sleeps until a worker has finished it.
    void finish(PoolTask& task);
    // Tasks not started yet are dropped; those under way go on.
    void dropQueued();
    // Sleeps until no worker has a task under way.
    void waitIdle();
    // Fills a queued or dropped task on the calling thread at once.
    void runHere(PoolTask& task);
    // Runs a task that no pool has seen on the calling thread, as a worker would: what it throws
    // is kept in the task.
    static void runAlone(PoolTask& task);

private:
    static void execute(PoolTask& task, int slot);
    void work(int slot);

    std::mutex m_mutex;
    std::condition_variable m_wake;     // workers: a task is queued, or the pool ends
    std::condition_variable m_finished; // the calling thread: its task is done, or all are
    std::deque<std::shared_ptr<PoolTask>> m_queue;
    bool m_stop = false;
    int m_idle = 0;             // workers asleep for want of tasks
    int m_running = 0;          // tasks under way on workers
    bool m_idleAwaited = false; // the calling thread sleeps until m_running is 0
    std::vector<std::thread> m_threads;
};

// The results of one run in the order its groups were added (a group is one record's
// documents), whichever thread filled them. The calling thread keeps at most a few groups per
// thread in hand, so memory stays flat however long the run. Without a pool every job runs on
// the calling thread when it is added.
//
// A run ends in one of three ways: every group handed back (finishAll); a stop between groups
// (stop, then finishAll); or a failure, when something the caller does or a job throws: then
// abandon drops the jobs not started and waits for those under way, and drain hands back what
// was done. The destructor abandons a run that did not end, so that no worker is left with a job
// of a run whose caller has gone.
template <typename Result> class OrderedRun {
public:
    using Job = std::function<Result(int slot)>;
    using Results = std::vector<Result>;

    // maxAhead: groups in hand before the calling thread helps the workers (at least 2).
    OrderedRun(FillPool* pool, std::size_t maxAhead)
        : m_pool(pool), m_maxAhead(std::max<std::size_t>(2, maxAhead)) {}
    ~OrderedRun() { abandon(); }
    OrderedRun(const OrderedRun&) = delete;
    OrderedRun& operator=(const OrderedRun&) = delete;

    // Starts a new group; jobs and results added next belong to it.
    void beginGroup() { m_groups.emplace_back(); }
    // A job for the pool (run here at once when there is none).
    void addJob(Job job) {
        auto item = std::make_shared<Item>();
        item->job = std::move(job);
        if (m_pool) {
            item->pooled = true;
            m_pool->submit(item);
        } else {
            FillPool::runAlone(*item);
        }
        m_groups.back().push_back(std::move(item));
    }
    // A result known already (work done on the calling thread).
    void addResult(Result result) {
        auto item = std::make_shared<Item>();
        item->result = std::move(result);
        m_groups.back().push_back(std::move(item));
    }

    // Hands finished groups to take(Results&&), oldest first, as far as they are finished in
    // order. When too far ahead, fills queued jobs until a group half-way back is done, so that
    // the calling thread turns back to its own work once for several groups. A job that threw
    // is thrown here, when its group's turn comes.
    template <typename Take> void collect(Take&& take) {
        if (m_pool && m_groups.size() > m_maxAhead) {
            for (const auto& item : m_groups[m_groups.size() - 1 - m_maxAhead / 2])
                settle(*item);
        }
        while (!m_groups.empty() && (m_groups.size() > 2 * m_maxAhead || settled(m_groups.front())))
            handFront(take);
    }
    // Hands back every group, waiting for each.
    template <typename Take> void finishAll(Take&& take) {
        while (!m_groups.empty())
            handFront(take);
    }
    // Ends the run between groups: jobs not started are dropped, except that a group with a job
    // under way or done gets its dropped jobs filled here, so that every group is handed back
    // whole or not at all. finishAll then hands back the rest.
    void stop() {
        if (!m_pool)
            return;
        m_pool->dropQueued();
        std::deque<Group> kept;
        for (Group& group : m_groups) {
            bool started = false;
            for (const auto& item : group)
                started = started || !item->pooled || !m_pool->dropped(*item);
            if (!started)
                continue;
            for (const auto& item : group) {
                if (item->pooled && m_pool->dropped(*item))
                    m_pool->runHere(*item);
            }
            kept.push_back(std::move(group));
        }
        m_groups = std::move(kept);
    }
    // Ends the run after a failure: jobs not started are dropped, and those under way are
    // waited for; nothing of this run runs afterwards.
    void abandon() noexcept {
        if (!m_pool || m_abandoned)
            return;
        m_abandoned = true;
        m_pool->dropQueued();
        m_pool->waitIdle();
    }
    // After abandon: hands each group's results that were done to take(Results&&), in order,
    // leaving out jobs dropped or failed; groups with none are left out.
    template <typename Take> void drain(Take&& take) {
        abandon();
        while (!m_groups.empty()) {
            Results results;
            for (const auto& item : m_groups.front()) {
                if (item->result && !item->error())
                    results.push_back(std::move(*item->result));
            }
            m_groups.pop_front();
            if (!results.empty())
                take(std::move(results));
        }
    }
    std::size_t pending() const { return m_groups.size(); }

private:
    struct Item : PoolTask {
        Job job;
        std::optional<Result> result;
        bool pooled = false;
        void run(int slot) override {
            Job work = std::move(job); // what the job holds goes with it
            result = work(slot);
        }
    };
    using Group = std::vector<std::shared_ptr<Item>>;

    bool settled(const Group& group) {
        for (const auto& item : group) {
            if (item->pooled && !m_pool->settled(*item))
                return false;
        }
        return true;
    }
    void settle(Item& item) {
        if (item.pooled)
            m_pool->finish(item);
    }
    template <typename Take> void handFront(Take& take) {
        // Every job of the group first, so that a failure leaves the group whole for drain.
        for (const auto& item : m_groups.front()) {
            settle(*item);
            if (item->error())
                std::rethrow_exception(item->error());
        }
        Results results;
        for (const auto& item : m_groups.front()) {
            if (item->result)
                results.push_back(std::move(*item->result));
        }
        m_groups.pop_front();
        take(std::move(results));
    }

    FillPool* m_pool;
    std::size_t m_maxAhead;
    std::deque<Group> m_groups; // oldest first
    bool m_abandoned = false;
};

} // namespace tess::produce
