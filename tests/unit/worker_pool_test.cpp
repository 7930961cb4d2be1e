#include "util/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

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
            ASSERT_TRUE(pool.spawn([&] {
                                std::unique_lock lock(mutex);
                                ++blocked;
                                changed.notify_all();
                                changed.wait(lock, [&] { return release; });
                                ++finished;
                            })
                            .ok());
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
        for (int i = 0; i < 500; ++i) ASSERT_TRUE(pool.spawn([&] { ++ran; }).ok());
        EXPECT_LE(pool.thread_count(), 3u);
    }
    EXPECT_EQ(ran.load(), 500);
}

TEST(WorkerPool, IdleThreadsLeave) {
    WorkerPool pool(4, std::chrono::milliseconds(20));
    std::atomic<int> ran{0};
    ASSERT_TRUE(pool.spawn([&] { ++ran; }).ok());
    for (int i = 0; i < 500 && pool.thread_count() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(pool.thread_count(), 0u);
    ASSERT_TRUE(pool.spawn([&] { ++ran; }).ok());  // and a new task still runs
    for (int i = 0; i < 500 && ran.load() != 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ran.load(), 2);
}

// Starts threads as the system does, except the ones numbered in `refused` (counting from 1),
// which fail as std::thread does when the process is at its thread limit.
class RefusingStarter {
  public:
    explicit RefusingStarter(std::vector<int> refused) : refused_(std::move(refused)) {}

    WorkerPool::ThreadStarter starter() {
        return [this](std::function<void()> body) {
            const int attempt = ++attempts_;
            if (std::find(refused_.begin(), refused_.end(), attempt) != refused_.end())
                throw std::system_error(EAGAIN, std::generic_category(), "thread start");
            WorkerPool::start_detached_thread(std::move(body));
        };
    }

  private:
    std::vector<int> refused_;
    std::atomic<int> attempts_{0};
};

const std::string kRefusedText =
    std::system_error(EAGAIN, std::generic_category(), "thread start").what();

TEST(WorkerPool, AThreadThatCannotStartGivesTheTaskBackWithTheSystemsText) {
    RefusingStarter starter({1, 2});
    std::atomic<int> ran{0};
    {
        WorkerPool pool(4, std::chrono::seconds(10), starter.starter());
        for (int i = 0; i < 2; ++i) {
            const Status spawned = pool.spawn([&] { ++ran; });
            ASSERT_FALSE(spawned.ok());
            EXPECT_EQ(spawned.error(), kRefusedText);
            EXPECT_EQ(pool.thread_count(), 0u) << "the count of the thread that never started";
        }
        // The system has threads again: the next task runs, and only it.
        ASSERT_TRUE(pool.spawn([&] { ++ran; }).ok());
    }  // the destructor would wait for ever on a thread counted but never started
    EXPECT_EQ(ran.load(), 1);
}

TEST(WorkerPool, ARefusedThreadLeavesRunningWorkersAndTheirTasksAlone) {
    RefusingStarter starter({2});
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool release = false;
    std::atomic<int> first_ran{0};
    std::atomic<int> refused_ran{0};
    std::atomic<int> later_ran{0};
    {
        WorkerPool pool(4, std::chrono::seconds(10), starter.starter());
        ASSERT_TRUE(pool.spawn([&] {
                            std::unique_lock lock(mutex);
                            started = true;
                            changed.notify_all();
                            changed.wait(lock, [&] { return release; });
                            ++first_ran;
                        })
                        .ok());
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return started; });
        }
        // The first worker is busy, so this task needs a second thread, which is refused.
        const Status spawned = pool.spawn([&] { ++refused_ran; });
        ASSERT_FALSE(spawned.ok());
        EXPECT_EQ(spawned.error(), kRefusedText);
        EXPECT_EQ(pool.thread_count(), 1u);
        {
            std::lock_guard lock(mutex);
            release = true;
            changed.notify_all();
        }
        // Once free, the first worker takes later tasks, but never the one given back.
        for (int i = 0; i < 500 && first_ran.load() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(pool.spawn([&] { ++later_ran; }).ok());
    }
    EXPECT_EQ(first_ran.load(), 1);
    EXPECT_EQ(refused_ran.load(), 0);
    EXPECT_EQ(later_ran.load(), 1);
}

}  // namespace
}  // namespace halvik
