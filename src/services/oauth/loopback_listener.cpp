#include "services/oauth/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "services/oauth/loopback_exchange.h"
#include "util/download_target.h"
#include "util/json_writer.h"
#include "util/url.h"

namespace halvik::oauth {

Status read_value(json::Reader& reader, ListenerOptions& options) {
    bool seen_ports = false;
    bool seen_response = false;
    return reader.read_object(
        "struct ListenerOptions",
        [&](std::string_view key) -> Status {
            bool* seen = key == "ports"      ? &seen_ports
                         : key == "response" ? &seen_response
                                             : nullptr;
            if (seen == nullptr) return reader.skip_value();
            if (*seen) return reader.fail_after_key("duplicate field `" + std::string(key) + "`");
            *seen = true;
            using json::read_value;
            return key == "ports" ? read_value(reader, options.ports)
                                  : read_value(reader, options.response);
        },
        [] { return Status(); });
}

namespace {

class Socket {
  public:
    explicit Socket(int fd = -1) : fd_(fd) {}
    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Socket& operator=(Socket&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }

  private:
    int fd_;
};

Failure os_failure() {
    return fail(os_error_text(errno));
}

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

Result<Socket> bind_listener(std::uint16_t port) {
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0) return os_failure();
    const int on = 1;
    if (::setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        return os_failure();
    const sockaddr_in address = loopback(port);
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return os_failure();
    if (::listen(socket.fd(), 128) != 0) return os_failure();
    return socket;
}

void write_answer(int fd, std::string_view bytes, const DiagnosticLog& log) {
    while (!bytes.empty()) {
        const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // The browser went away; only this connection is lost.
            log("Error writing the answer: " + os_error_text(errno));
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void emit_callback(const std::string& url, const EmitEvent& emit) {
    std::string payload;
    const auto parsed = parse_url(url);
    json::append_json_string(payload, parsed ? url : parsed.error());
    emit(parsed ? "oauth://url" : "oauth://invalid-url", std::move(payload));
}

void listen_until_done(Socket listener, std::uint16_t port,
                       const std::optional<std::string>& response, const EmitEvent& emit,
                       const DiagnosticLog& log) {
    for (;;) {
        Socket connection(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.fd() < 0) {
            log("Error reading incoming connection: " + os_error_text(errno));
            // Out of descriptors and the like: do not spin while the condition lasts.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        std::array<char, kReceiveBufferSize> buffer{};
        ssize_t received = 0;
        do {
            received = ::recv(connection.fd(), buffer.data(), buffer.size(), 0);
        } while (received < 0 && errno == EINTR);
        if (received < 0) {
            log("Error reading incoming connection: " + os_error_text(errno));
            received = 0;
        }
        const auto outcome =
            serve_request(std::string_view(buffer.data(), static_cast<std::size_t>(received)), port,
                          response, log);
        switch (outcome.kind) {
            case ConnectionOutcome::Kind::stop:
                return;
            case ConnectionOutcome::Kind::callback:
                connection = Socket();
                emit_callback(outcome.url, emit);
                return;
            case ConnectionOutcome::Kind::keep_listening:
                if (outcome.answer) write_answer(connection.fd(), *outcome.answer, log);
                break;
        }
    }
}

}  // namespace

Result<std::uint16_t> start_listener(const ListenerOptions& options, EmitEvent emit,
                                     DiagnosticLog log) {
    std::optional<Socket> listener;
    if (!options.ports) {
        auto bound = bind_listener(0);
        if (!bound) return fail(bound.error());
        listener.emplace(std::move(bound).value());
    } else {
        if (options.ports->empty()) return fail("could not resolve to any addresses");
        std::string last_error;
        for (const std::uint16_t port : *options.ports) {
            auto bound = bind_listener(port);
            if (bound) {
                listener.emplace(std::move(bound).value());
                break;
            }
            last_error = bound.error();
        }
        if (!listener) return fail(last_error);
    }
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(listener->fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return os_failure();
    const std::uint16_t port = ntohs(address.sin_port);
    std::thread([listener = std::move(*listener), port, response = options.response,
                 emit = std::move(emit), log = std::move(log)]() mutable {
        listen_until_done(std::move(listener), port, response, emit, log);
    }).detach();
    return port;
}

Status stop_listener(std::uint16_t port) {
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0) return os_failure();
    const sockaddr_in address = loopback(port);
    int connected = 0;
    do {
        connected =
            ::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (connected != 0 && errno == EINTR);
    if (connected != 0) return os_failure();
    std::string_view marker = kStopMarker;
    while (!marker.empty()) {
        const ssize_t written = ::send(socket.fd(), marker.data(), marker.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return os_failure();
        if (written == 0) return fail("failed to write whole buffer");
        marker.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace halvik::oauth
