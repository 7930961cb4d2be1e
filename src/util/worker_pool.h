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
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "util/result.h"

namespace halvik {

class WorkerPool {
  public:
    using Task = std::function<void()>;
    // Runs `body` on a new detached thread, or throws std::system_error when the system has no
    // thread to give (as std::thread's constructor does). Replaceable so tests can make it fail.
    using ThreadStarter = std::function<void(std::function<void()> body)>;

    static void start_detached_thread(std::function<void()> body);

    explicit WorkerPool(std::size_t max_threads = 512,
                        std::chrono::milliseconds idle_timeout = std::chrono::seconds(10),
                        ThreadStarter start_thread = start_detached_thread);
    // Waits for queued and running tasks to finish. The application itself never destroys its
    // pool (it ends the process instead); tests do.
    ~WorkerPool();

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues a task; it runs on some worker thread. Never blocks on running tasks, and never
    // throws: when the task needs a new thread and none can be started, the task is taken back
    // unrun and the failure is the system's text ("Resource temporarily unavailable").
    Status spawn(Task task);

    std::size_t thread_count() const;

  private:
    void work();

    const std::size_t max_threads_;
    const std::chrono::milliseconds idle_timeout_;
    const ThreadStarter start_thread_;
    mutable std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable all_done_;
    // Each task carries a number, so a spawn whose thread could not start finds its own task
    // again among those queued after it.
    std::deque<std::pair<std::uint64_t, Task>> queue_;
    std::uint64_t next_task_ = 0;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace halvik
