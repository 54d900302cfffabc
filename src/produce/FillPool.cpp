/*
 * Runs tasks from one deque on worker threads, while the calling thread may also pull queued tasks
 * itself (finish) or run one directly (runHere). A task moves Queued to Running to Done, or Queued
 * to Dropped when dropQueued or the destructor clears the queue. Every state change happens under
 * m_mutex. Workers signal m_finished only when the caller has set m_awaited or m_idleAwaited, so a
 * waiter must set that flag under the lock before sleeping.
 */
#include "produce/FillPool.h"
#include "common/Namespaces.h"

namespace tess::produce {

FillPool::FillPool(int workers) {
    for (int i = 0; i < workers; ++i)
        m_threads.emplace_back([this, i] { work(i + 1); });
}

FillPool::~FillPool() {
    {
        std::lock_guard lock(m_mutex);
        for (const auto& task : m_queue)
            task->m_state = PoolTask::State::Dropped;
        m_queue.clear();
        // A worker checks m_stop only between tasks, so the joins below wait for tasks already
        // under way.
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

void FillPool::execute(PoolTask& task, int slot) {
    try {
        task.run(slot);
    } catch (...) {
        // Kept for the caller, who meets it in order; a worker thread never ends by it.
        task.m_error = std::current_exception();
    }
}

void FillPool::runAlone(PoolTask& task) {
    execute(task, 0);
    task.m_state = PoolTask::State::Done;
}

void FillPool::submit(std::shared_ptr<PoolTask> task) {
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        task->m_state = PoolTask::State::Queued;
        m_queue.push_back(std::move(task));
        // Read under the lock, so a worker about to sleep either sees the new task or has already
        // counted itself idle. With no idle worker, a busy one finds the task when it loops.
        wake = m_idle > 0;
    }
    if (wake)
        m_wake.notify_one();
}

bool FillPool::settled(const PoolTask& task) {
    std::lock_guard lock(m_mutex);
    return task.m_state == PoolTask::State::Done || task.m_state == PoolTask::State::Dropped;
}

bool FillPool::dropped(const PoolTask& task) {
    std::lock_guard lock(m_mutex);
    return task.m_state == PoolTask::State::Dropped;
}

void FillPool::finish(PoolTask& task) {
    std::unique_lock lock(m_mutex);
    while (task.m_state == PoolTask::State::Queued || task.m_state == PoolTask::State::Running) {
        if (!m_queue.empty()) {
            // The queue is in order, so the task waited for comes up in turn.
            std::shared_ptr<PoolTask> next = std::move(m_queue.front());
            m_queue.pop_front();
            next->m_state = PoolTask::State::Running;
            lock.unlock();
            execute(*next, 0);
            lock.lock();
            // Tasks filled here never change m_running, so waitIdle does not wait for them.
            next->m_state = PoolTask::State::Done;
            continue;
        }
        // Set under the lock before sleeping, so the worker that finishes this task sees the flag
        // and notifies.
        task.m_awaited = true;
        m_finished.wait(lock, [&] { return task.m_state == PoolTask::State::Done; });
        task.m_awaited = false;
    }
}

void FillPool::dropQueued() {
    std::lock_guard lock(m_mutex);
    for (const auto& task : m_queue)
        task->m_state = PoolTask::State::Dropped;
    m_queue.clear();
}

void FillPool::waitIdle() {
    std::unique_lock lock(m_mutex);
    m_idleAwaited = true;
    m_finished.wait(lock, [&] { return m_running == 0; });
    m_idleAwaited = false;
}

void FillPool::runHere(PoolTask& task) {
    {
        std::lock_guard lock(m_mutex);
        // A dropped task has already left the queue, so only a queued one needs erasing.
        if (task.m_state == PoolTask::State::Queued) {
            for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
                if (it->get() == &task) {
                    m_queue.erase(it);
                    break;
                }
            }
        } else if (task.m_state != PoolTask::State::Dropped) {
            return; // under way or done already
        }
        task.m_state = PoolTask::State::Running;
    }
    execute(task, 0);
    std::lock_guard lock(m_mutex);
    task.m_state = PoolTask::State::Done;
}

void FillPool::work(int slot) {
    std::unique_lock lock(m_mutex);
    while (true) {
        // m_idle counts only workers inside the wait, and submit reads it to skip notifies nobody
        // needs.
        ++m_idle;
        m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
        --m_idle;
        if (m_stop)
            return;
        std::shared_ptr<PoolTask> task = std::move(m_queue.front());
        m_queue.pop_front();
        task->m_state = PoolTask::State::Running;
        ++m_running;
        lock.unlock();
        execute(*task, slot);
        lock.lock();
        task->m_state = PoolTask::State::Done;
        --m_running;
        // Notifies only when a thread sleeps on m_finished. Unlocking first lets the woken thread
        // take the mutex at once.
        if (task->m_awaited || (m_idleAwaited && m_running == 0)) {
            lock.unlock();
            m_finished.notify_all();
            lock.lock();
        }
    }
}

} // namespace tess::produce
