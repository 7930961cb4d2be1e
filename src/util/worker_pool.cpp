/*
 * Runs queued tasks on threads started on demand, up to a limit, which end after idling too long.
 * spawn() queues a task and starts a worker when too few are idle; work() takes tasks in order.
 * One mutex guards the queue and counters, and is released while a task runs. The destructor waits
 * for threads_ to reach 0, after the workers have emptied the queue.
 */
#include "util/worker_pool.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace halvik {

void WorkerPool::start_detached_thread(std::function<void()> body) {
    std::thread(std::move(body)).detach();
}

// A limit of 0 is raised to 1; otherwise spawn() would queue tasks that no thread ever runs.
WorkerPool::WorkerPool(std::size_t max_threads, std::chrono::milliseconds idle_timeout,
                       ThreadStarter start_thread)
    : max_threads_(max_threads == 0 ? 1 : max_threads),
      idle_timeout_(idle_timeout),
      start_thread_(std::move(start_thread)) {}

WorkerPool::~WorkerPool() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    work_ready_.notify_all();
    all_done_.wait(lock, [this] { return threads_ == 0; });
}

Status WorkerPool::spawn(Task task) {
    std::unique_lock lock(mutex_);
    const std::uint64_t number = next_task_++;
    queue_.emplace_back(number, std::move(task));
    // Idle workers are compared with all waiting tasks, because a notified worker still counts as
    // idle until it wakes. With one idle worker, a second quick spawn sees 2 tasks and starts a
    // thread.
    if (idle_ >= queue_.size() || threads_ >= max_threads_) {
        work_ready_.notify_one();
        return {};
    }
    // Counted before unlocking, so concurrent spawns cannot exceed the limit.
    ++threads_;
    lock.unlock();
    try {
        start_thread_([this] { work(); });
        return {};
    } catch (const std::system_error& error) {
        lock.lock();
        --threads_;
        // A worker that finished meanwhile may have taken the task; then it runs after all.
        const auto queued = std::find_if(queue_.begin(), queue_.end(), [number](const auto& entry) {
            return entry.first == number;
        });
        if (queued == queue_.end()) return {};
        Task unrun = std::move(queued->second);
        queue_.erase(queued);
        if (threads_ == 0) all_done_.notify_all();
        lock.unlock();
        unrun = nullptr;  // release what it captured outside the lock
        return fail(error.what());
    }
}

std::size_t WorkerPool::thread_count() const {
    std::lock_guard lock(mutex_);
    return threads_;
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queue_.empty()) {
            if (stopping_) break;
            ++idle_;
            const bool woke = work_ready_.wait_for(lock, idle_timeout_,
                                                   [this] { return !queue_.empty() || stopping_; });
            --idle_;
            if (!woke) break;
            continue;
        }
        Task task = std::move(queue_.front().second);
        queue_.pop_front();
        lock.unlock();
        task();
        task = nullptr;  // release captured state outside the lock
        lock.lock();
    }
    // Notifying under the lock keeps the destructor from finishing while all_done_ is still in
    // use.
    if (--threads_ == 0) all_done_.notify_all();
}

}  // namespace halvik
