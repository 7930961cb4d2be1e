// A loopback HTTP server that answers with bytes the test writes out itself, for what a server
// library will not send: odd status lines, bodies cut short, resets. It also keeps every
// request head exactly as it arrived. Connections are served one at a time, each answered once
// and then closed.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace halvik::http_fetch_test {

class RawHttpServer {
  public:
    struct Reply {
        std::string bytes;   // status line, headers and body, sent as they are
        bool reset = false;  // end with a TCP reset instead of an orderly close
    };
    // Called with each request head (request line and headers, up to the blank line).
    using Respond = std::function<Reply(const std::string& head)>;

    explicit RawHttpServer(Respond respond) : respond_(std::move(respond)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, 64) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~RawHttpServer() {
        shutdown(listener_, SHUT_RDWR);  // wakes the blocked accept()
        thread_.join();
        close(listener_);
    }

    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }

    std::vector<std::string> request_heads() const {
        std::lock_guard lock(mutex_);
        return heads_;
    }

    // The path of a request head: "GET /a/b HTTP/1.1" -> "/a/b".
    static std::string path_of(const std::string& head) {
        const auto start = head.find(' ') + 1;
        return head.substr(start, head.find(' ', start) - start);
    }

  private:
    void serve() {
        for (;;) {
            const int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0) return;
            answer(connection);
        }
    }

    void answer(int connection) {
        std::string received;
        char buffer[4096];
        std::string::size_type head_end;
        while ((head_end = received.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t count = recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0) break;
            received.append(buffer, static_cast<size_t>(count));
        }
        if (head_end != std::string::npos) {
            const std::string head = received.substr(0, head_end + 2);
            {
                std::lock_guard lock(mutex_);
                heads_.push_back(head);
            }
            const Reply reply = respond_(head);
            std::string_view rest = reply.bytes;
            while (!rest.empty()) {
                const ssize_t sent = send(connection, rest.data(), rest.size(), MSG_NOSIGNAL);
                if (sent <= 0) break;
                rest.remove_prefix(static_cast<size_t>(sent));
            }
            if (reply.reset) {
                const linger abort_on_close{1, 0};
                setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort_on_close,
                           sizeof abort_on_close);
            }
        }
        close(connection);
    }

    Respond respond_;
    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> heads_;
    std::thread thread_;
};

}  // namespace halvik::http_fetch_test
