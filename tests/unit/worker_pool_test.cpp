#include "util/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace halvik {
namespace {

TEST(WorkerPool, BlockedTasksDoNotHoldUpLaterOnes) {
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    int blocked = 0;
    std::atomic<int> finished{0};
    {
        WorkerPool pool(8);
        for (int i = 0; i < 4; ++i) {
            pool.spawn([&] {
                std::unique_lock lock(mutex);
                ++blocked;
                changed.notify_all();
                changed.wait(lock, [&] { return release; });
                ++finished;
            });
        }
        {
            // All four must be running at once: none may wait for another to end.
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return blocked == 4; });
            release = true;
            changed.notify_all();
        }
    }  // the destructor waits for every task
    EXPECT_EQ(finished.load(), 4);
}

TEST(WorkerPool, RunsEveryTaskWithBoundedThreads) {
    std::atomic<int> ran{0};
    {
        WorkerPool pool(3);
        for (int i = 0; i < 500; ++i) pool.spawn([&] { ++ran; });
        EXPECT_LE(pool.thread_count(), 3u);
    }
    EXPECT_EQ(ran.load(), 500);
}

TEST(WorkerPool, IdleThreadsLeave) {
    WorkerPool pool(4, std::chrono::milliseconds(20));
    std::atomic<int> ran{0};
    pool.spawn([&] { ++ran; });
    for (int i = 0; i < 500 && pool.thread_count() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(pool.thread_count(), 0u);
    pool.spawn([&] { ++ran; });  // and a new task still runs
    for (int i = 0; i < 500 && ran.load() != 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ran.load(), 2);
}

}  // namespace
}  // namespace halvik
