/*
 * Runs real listeners on loopback ports and visits them with plain sockets. A listener can end in
 * three ways here: through stop_listener and the table it was started with, by receiving a
 * callback, or by a request for /exit. Afterwards its port must refuse connections and the table
 * must no longer know it. Events gathers what the listeners emit, so that a test can wait for it.
 */
#include "services/oauth/loopback_listener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace halvik::oauth {
namespace {

// Connects to 127.0.0.1:`port`, sends `bytes` and closes; false when the connection is refused.
bool visit(std::uint16_t port, const std::string& bytes) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // MSG_NOSIGNAL turns a write to a connection the listener has already closed into an error
    // instead of a SIGPIPE that would end the test program.
    if (connected && !bytes.empty()) (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::close(fd);
    return connected;
}

bool refuses_within_seconds(std::uint16_t port) {
    // Polls because a port may still accept for a moment after the stop: 500 tries with 10 ms
    // between them, about five seconds.
    for (int i = 0; i < 500; ++i) {
        if (!visit(port, "")) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class Events {
  public:
    EmitEvent emitter() {
        // The function keeps a plain pointer to this object, which must therefore outlive every
        // call to it.
        return [this](std::string_view event, std::string payload) {
            std::lock_guard lock(mutex_);
            heard_.emplace_back(event, std::move(payload));
            changed_.notify_all();
        };
    }
    std::vector<std::pair<std::string, std::string>> wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping, so an event that came earlier is not missed.
        // After ten seconds the wait gives up and returns what was heard, so callers must check
        // the size.
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return heard_.size() >= count; });
        return heard_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::string, std::string>> heard_;
};

std::string not_ours(std::uint16_t port) {
    return "no sign-in listener of this application is running on port " + std::to_string(port);
}

TEST(LoopbackListener, StopReachesOnlyTheListenersOfItsTableWhileTheyRun) {
    auto running = std::make_shared<RunningListeners>();
    Events events;
    const auto quiet = [](std::string_view) {};
    const auto stopped = start_listener({}, events.emitter(), quiet, running);
    const auto called_back = start_listener({}, events.emitter(), quiet, running);
    auto others = std::make_shared<RunningListeners>();
    const auto other_table = start_listener({}, events.emitter(), quiet, others);
    ASSERT_TRUE(stopped && called_back && other_table);

    ASSERT_TRUE(stop_listener(*stopped, *running).ok());
    EXPECT_TRUE(refuses_within_seconds(*stopped));

    ASSERT_TRUE(visit(*called_back, "GET /cb HTTP/1.1\r\nFull-Url: http://127.0.0.1/done\r\n\r\n"));
    const auto heard = events.wait_for(1);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, "oauth://url");
    // The payload is JSON text, hence the quotes around the URL.
    EXPECT_EQ(heard[0].second, "\"http://127.0.0.1/done\"");

    // Once the event is out, the listener is no longer in the table.
    for (const std::uint16_t port : {*stopped, *called_back, *other_table, std::uint16_t{0}}) {
        const Status status = stop_listener(port, *running);
        ASSERT_FALSE(status.ok()) << port;
        EXPECT_EQ(status.error(), not_ours(port));
    }
    // An empty visit does not end the listener, so the stop on the next line still finds it.
    EXPECT_TRUE(visit(*other_table, "")) << "a listener of another table was stopped";
    EXPECT_TRUE(stop_listener(*other_table, *others).ok());
    EXPECT_TRUE(refuses_within_seconds(*other_table));
}

// Listeners starting, stopping and ending by themselves from several threads at once.
TEST(LoopbackListener, ConcurrentStartsAndStopsLeaveNoListenerBehind) {
    auto running = std::make_shared<RunningListeners>();
    Events events;
    std::vector<std::jthread> threads;
    // Sized before the threads start and never resized, so each thread can fill its own inner
    // vector without a lock.
    std::vector<std::vector<std::uint16_t>> ports(4);
    for (std::size_t t = 0; t < ports.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                const auto port = start_listener(
                    {}, events.emitter(), [](std::string_view) {}, running);
                // A failed start is only skipped here; it shows later as a count below 10.
                if (!port) continue;
                ports[t].push_back(*port);
                // Even rounds stop the listener through the table, odd rounds make it end by
                // itself.
                if (i % 2 == 0)
                    (void)stop_listener(*port, *running);
                else
                    visit(*port, "GET /exit HTTP/1.1\r\n\r\n");
            }
        });
    }
    // Destroying a jthread joins it, so the port lists are complete before they are read.
    threads.clear();
    for (const auto& of_thread : ports) {
        EXPECT_EQ(of_thread.size(), 10u);
        for (const auto port : of_thread) {
            EXPECT_TRUE(refuses_within_seconds(port)) << port;
            EXPECT_FALSE(stop_listener(port, *running).ok()) << port;
        }
    }
}

}  // namespace
}  // namespace halvik::oauth
