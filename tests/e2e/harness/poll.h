// Waiting for something the application does asynchronously. Every wait has a generous bound so
// a broken build fails instead of hanging; no test asserts how long anything took.
#pragma once

#include <chrono>
#include <optional>
#include <thread>
#include <type_traits>

namespace halvik::e2e {

using namespace std::chrono_literals;

// Bound for anything that needs the application up: WebKit starts several processes, and CI
// machines are small.
inline constexpr std::chrono::milliseconds kStartupTimeout = 30s;
// Bound for something that follows quickly once the application is up.
inline constexpr std::chrono::milliseconds kSettleTimeout = 10s;
inline constexpr std::chrono::milliseconds kPollInterval = 100ms;
// Bound for a page's whole scenario: start-up, then calls whose notices it waits for (the
// pages bound each of their own waits by 40 s).
inline constexpr std::chrono::milliseconds kScenarioTimeout = 90s;

// Calls `probe` until it returns an engaged optional (or true) or `timeout` passes; returns the
// last result.
template <class Probe>
auto poll_until(std::chrono::milliseconds timeout, Probe probe) -> decltype(probe()) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto result = probe();
        if (result || std::chrono::steady_clock::now() >= deadline) return result;
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace halvik::e2e
