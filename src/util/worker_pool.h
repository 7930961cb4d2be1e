// The asynchronous runtime for page-command bodies: detached tasks on worker threads.
//
// Command bodies block (an HTTP transfer, a file write), so a fixed handful of threads would let
// one stalled download hold up every other call. The pool therefore grows a thread whenever a
// task arrives and none is idle, up to `max_threads`, and lets threads that stay idle go. The
// default cap is high because a page can start hundreds of downloads from slow servers at once;
// a cap in the tens would let those hold up every later call until one of them ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace halvik {

class WorkerPool {
  public:
    using Task = std::function<void()>;

    explicit WorkerPool(std::size_t max_threads = 512,
                        std::chrono::milliseconds idle_timeout = std::chrono::seconds(10));
    // Waits for queued and running tasks to finish. The application itself never destroys its
    // pool (it ends the process instead); tests do.
    ~WorkerPool();

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues a task; it runs on some worker thread. Never blocks on running tasks.
    void spawn(Task task);

    std::size_t thread_count() const;

  private:
    void work();

    const std::size_t max_threads_;
    const std::chrono::milliseconds idle_timeout_;
    mutable std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable all_done_;
    std::deque<Task> queue_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace halvik
