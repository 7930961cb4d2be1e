/*
 * Serves scripted, deliberately incomplete HTTP answers over raw sockets. One thread accepts
 * connections and gives each its own thread, which reads the request, looks up the script for its
 * path, sends the first part and then resets or waits. The mutex guards the scripts, the flags,
 * the held count and the list of threads; the condition variable tells tests about new held
 * connections and tells held connections to go on. Call serve before the client asks, as an
 * unknown path gets a 404.
 */
#include "harness/faulty_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace halvik::e2e {

namespace {

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished
        // client into an error return, where SIGPIPE would by default end the whole test process.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// The request head, read until its blank line; "" when the client gave up first.
std::string read_head(int fd) {
    std::string head;
    std::array<char, 4096> buffer{};
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 64 * 1024) {
        pollfd waiting{fd, POLLIN, 0};
        // Each wait for more bytes is limited to ten seconds, so a silent client cannot keep its
        // thread, and the destructor's join, waiting forever.
        if (::poll(&waiting, 1, 10'000) <= 0) return "";
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return "";
        head.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return head;
}

// "GET /path?query HTTP/1.1" -> "/path".
std::string path_of(std::string_view head) {
    const auto start = head.find(' ');
    if (start == std::string_view::npos) return "";
    const auto end = head.find_first_of(" ?\r", start + 1);
    return std::string(head.substr(start + 1, end - start - 1));
}

void reset(int fd) {
    // Lingering switched on with a time of zero makes close drop the connection with a TCP reset
    // instead of an orderly end.
    const linger abort_on_close{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    ::close(fd);
}

}  // namespace

FaultyHttpServer::FaultyHttpServer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
    // The port stays zero, so the system picks a free one and getsockname reads it back for url().
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(listen_fd_, 512) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Taken before close, which may overwrite errno.
        const std::string why = std::strerror(errno);
        ::close(listen_fd_);
        throw std::runtime_error("cannot listen on 127.0.0.1: " + why);
    }
    port_ = ntohs(address.sin_port);
    // Started last, when the listening socket and the port are in place.
    acceptor_ = std::thread([this] { accept_loop(); });
}

FaultyHttpServer::~FaultyHttpServer() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so that a held connection cannot check the flag, miss the
        // notification and then sleep on. The shutdown below wakes the blocked accept4.
        stopping_ = true;
    }
    changed_.notify_all();
    ::shutdown(listen_fd_, SHUT_RDWR);
    // The acceptor must end before the loop below, because it is the thread that appends to
    // connections_.
    acceptor_.join();
    ::close(listen_fd_);
    for (auto& connection : connections_) connection.join();
}

std::string FaultyHttpServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void FaultyHttpServer::serve(std::string path, std::string body, std::size_t sent_first,
                             Ending ending) {
    std::lock_guard lock(mutex_);
    // Replaces an earlier script for the path; connections already past their lookup keep the copy
    // they took.
    scripts_[std::move(path)] = Script{std::move(body), sent_first, ending};
}

bool FaultyHttpServer::wait_for_held(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return held_ >= count; });
}

std::size_t FaultyHttpServer::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

void FaultyHttpServer::release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

void FaultyHttpServer::accept_loop() {
    for (;;) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard lock(mutex_);
        if (stopping_) {
            // A client may have been accepted just as the server began to stop; it has no thread
            // to close its socket.
            if (fd >= 0) ::close(fd);
            return;
        }
        if (fd < 0) {
            // An interrupted call, or a client that left before being accepted, does not end the
            // server.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        connections_.emplace_back([this, fd] { serve_connection(fd); });
    }
}

void FaultyHttpServer::serve_connection(int fd) {
    // Read before taking the mutex, so a slow client does not hold up the others.
    const std::string path = path_of(read_head(fd));
    Script script;
    {
        std::lock_guard lock(mutex_);
        const auto found = scripts_.find(path);
        if (found == scripts_.end()) {
            send_all(fd,
                     "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            ::close(fd);
            return;
        }
        // Copied so that the body stays valid after the lock is gone, even if serve replaces the
        // entry.
        script = found->second;
    }
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
        "Content-Length: " +
        std::to_string(script.body.size()) + "\r\nConnection: close\r\n\r\n";
    const std::string_view body(script.body);
    // Limited to the body's size: asking for 10 bytes of a 4-byte body sends 4. The head still
    // announces the whole length, which lets the client notice a short body.
    const std::size_t first = std::min(script.sent_first, body.size());
    if (!send_all(fd, head) || !send_all(fd, body.substr(0, first))) {
        ::close(fd);
        return;
    }
    if (script.ending == Ending::Reset) {
        reset(fd);
        return;
    }
    {
        std::unique_lock lock(mutex_);
        ++held_;
        changed_.notify_all();
        // Waiting gives up the mutex, so other connections can be held meanwhile. Stopping ends
        // the wait as release does.
        changed_.wait(lock, [&] { return released_ || stopping_; });
        // The count covers connections held now, so it falls again after release().
        --held_;
    }
    if (script.ending == Ending::FinishWhenReleased) send_all(fd, body.substr(first));
    ::close(fd);
}

}  // namespace halvik::e2e
