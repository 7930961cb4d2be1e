#include "util/worker_pool.h"

#include <thread>

namespace halvik {

WorkerPool::WorkerPool(std::size_t max_threads, std::chrono::milliseconds idle_timeout)
    : max_threads_(max_threads == 0 ? 1 : max_threads), idle_timeout_(idle_timeout) {}

WorkerPool::~WorkerPool() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    work_ready_.notify_all();
    all_done_.wait(lock, [this] { return threads_ == 0; });
}

void WorkerPool::spawn(Task task) {
    std::unique_lock lock(mutex_);
    queue_.push_back(std::move(task));
    if (idle_ >= queue_.size() || threads_ >= max_threads_) {
        work_ready_.notify_one();
        return;
    }
    ++threads_;
    lock.unlock();
    std::thread([this] { work(); }).detach();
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
        Task task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        task();
        task = nullptr;  // release captured state outside the lock
        lock.lock();
    }
    if (--threads_ == 0) all_done_.notify_all();
}

}  // namespace halvik
