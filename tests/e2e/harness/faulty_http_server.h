// An HTTP server on 127.0.0.1 that misbehaves on purpose, as real servers and networks do: it
// answers a path with a head and part of the body, then resets the connection, or holds it open
// until the test lets it go and then either finishes the body or walks away. Every connection has
// a thread of its own, so hundreds of held connections never queue behind one another.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace halvik::e2e {

class FaultyHttpServer {
  public:
    enum class Ending {
        Reset,               // right after the first part: a TCP reset
        CloseWhenReleased,   // held until release(), then closed with the body short
        FinishWhenReleased,  // held until release(), then the rest of the body and a close
    };

    FaultyHttpServer();  // throws when it cannot listen
    ~FaultyHttpServer();
    FaultyHttpServer(const FaultyHttpServer&) = delete;
    FaultyHttpServer& operator=(const FaultyHttpServer&) = delete;

    std::string url(std::string_view path) const;  // "http://127.0.0.1:PORT" + path

    // GET `path` is answered 200 with a Content-Length of the whole `body`; `sent_first` bytes of
    // it go out at once, the rest as `ending` says.
    void serve(std::string path, std::string body, std::size_t sent_first, Ending ending);

    // Waits until `count` connections have sent their first part and are held.
    bool wait_for_held(std::size_t count, std::chrono::milliseconds timeout) const;
    std::size_t held() const;
    // Lets every held connection, and every one that comes later, go on.
    void release();

  private:
    struct Script {
        std::string body;
        std::size_t sent_first = 0;
        Ending ending = Ending::Reset;
    };

    void accept_loop();
    void serve_connection(int fd);

    int listen_fd_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, Script, std::less<>> scripts_;
    std::size_t held_ = 0;
    bool released_ = false;
    bool stopping_ = false;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace halvik::e2e
