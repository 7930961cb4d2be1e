#include "harness/http_listener.h"

#include <chrono>

namespace halvik::e2e {

std::thread start_listening(httplib::Server& server) {
    std::thread thread([&server] { server.listen_after_bind(); });
    // Bounded, for a listener that fails at once; stop_listening() then has nothing to wait for.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server.is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return thread;
}

void stop_listening(httplib::Server& server, std::thread& thread) {
    server.stop();
    if (thread.joinable()) thread.join();
}

}  // namespace halvik::e2e
