#include "services/oauth/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "services/oauth/loopback_exchange.h"
#include "util/files/download_target.h"
#include "util/files/file_descriptor.h"
#include "util/text/json_writer.h"
#include "util/web/url.h"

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

// Raised to end one listener's thread wherever it waits.
class StopSignal {
  public:
    StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~StopSignal() {
        if (fd_ >= 0) ::close(fd_);
    }
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    int fd() const { return fd_; }
    void raise() const {
        const std::uint64_t one = 1;
        // Cannot fail short of a counter at its maximum, which is still raised.
        (void)!::write(fd_, &one, sizeof one);
    }

  private:
    int fd_;
};

namespace {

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

Result<FileDescriptor> bind_listener(std::uint16_t port) {
    // Non-blocking, so an accept after a connection has gone again returns instead of waiting.
    FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0) return os_failure();
    const int on = 1;
    if (::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        return os_failure();
    const sockaddr_in address = loopback(port);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return os_failure();
    if (::listen(socket.get(), 128) != 0) return os_failure();
    return socket;
}

using Clock = std::chrono::steady_clock;

enum class Waited { Ready, Stopped, TimedOut, Failed };

// Waits until `fd` is ready for `events`, the stop signal is raised or `deadline` (if any)
// passes. A stop wins over readiness.
Waited wait_for(int fd, short events, const StopSignal& stop,
                std::optional<Clock::time_point> deadline) {
    for (;;) {
        int timeout_ms = -1;
        if (deadline) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0) return Waited::TimedOut;
            timeout_ms = static_cast<int>(left.count());
        }
        pollfd watched[] = {{fd, events, 0}, {stop.fd(), POLLIN, 0}};
        const int ready = ::poll(watched, 2, timeout_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Waited::Failed;
        if (watched[1].revents != 0) return Waited::Stopped;
        // An error or a hang-up is ready too: the read or write that follows reports it.
        if (watched[0].revents != 0) return Waited::Ready;
    }
}

enum class Served { KeepListening, Stop };

// Writes the answer until done, the connection fails, the deadline passes or a stop comes.
Served write_answer(int fd, std::string_view bytes, Clock::time_point deadline,
                    const StopSignal& stop, const DiagnosticLog& log) {
    while (!bytes.empty()) {
        switch (wait_for(fd, POLLOUT, stop, deadline)) {
            case Waited::Stopped:
                return Served::Stop;
            case Waited::TimedOut:
                // A client that does not read its answer gets no more of the listener's time.
                log("Gave up writing the answer: the client did not take it in time.");
                return Served::KeepListening;
            case Waited::Failed:
                log("Error writing the answer: " + os_error_text(errno));
                return Served::KeepListening;
            case Waited::Ready:
                break;
        }
        const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (written <= 0) {
            // The browser went away; only this connection is lost.
            log("Error writing the answer: " + os_error_text(errno));
            return Served::KeepListening;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return Served::KeepListening;
}

void emit_callback(const std::string& url, const EmitEvent& emit) {
    std::string payload;
    const auto parsed = parse_url(url);
    json::append_json_string(payload, parsed ? url : parsed.error());
    emit(parsed ? "oauth://url" : "oauth://invalid-url", std::move(payload));
}

struct Listener {
    FileDescriptor socket;
    std::uint16_t port;
    std::optional<std::string> response;
    EmitEvent emit;
    DiagnosticLog log;
    std::shared_ptr<StopSignal> stop;
    std::shared_ptr<RunningListeners> running;
};

// Serves one accepted connection: its one read, within the deadline, then the answer.
// Returns the callback address when the connection carried one.
std::variant<Served, std::string> serve_connection(const Listener& listener, int fd) {
    const auto deadline = Clock::now() + kConnectionDeadline;
    std::array<char, kReceiveBufferSize> buffer{};
    ssize_t received = 0;
    switch (wait_for(fd, POLLIN, *listener.stop, deadline)) {
        case Waited::Stopped:
            return Served::Stop;
        case Waited::TimedOut:
            listener.log("Closed a connection that sent no request in time.");
            return Served::KeepListening;
        case Waited::Failed:
            received = -1;
            break;
        case Waited::Ready:
            do {
                received = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            } while (received < 0 && errno == EINTR);
            break;
    }
    if (received < 0) {
        listener.log("Error reading incoming connection: " + os_error_text(errno));
        received = 0;
    }
    auto outcome =
        serve_request(std::string_view(buffer.data(), static_cast<std::size_t>(received)),
                      listener.port, listener.response, listener.log);
    switch (outcome.kind) {
        case ConnectionOutcome::Kind::Stop:
            return Served::Stop;
        case ConnectionOutcome::Kind::Callback:
            return std::move(outcome.url);
        case ConnectionOutcome::Kind::KeepListening:
            break;
    }
    if (!outcome.answer) return Served::KeepListening;
    return write_answer(fd, *outcome.answer, deadline, *listener.stop, listener.log);
}

void listen_until_done(const Listener& listener) {
    for (;;) {
        if (wait_for(listener.socket.get(), POLLIN, *listener.stop, std::nullopt) ==
            Waited::Stopped)
            return;
        FileDescriptor connection(
            ::accept4(listener.socket.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (connection.get() < 0) {
            // Gone again before it was taken: nothing to report.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) continue;
            listener.log("Error reading incoming connection: " + os_error_text(errno));
            // Out of descriptors and the like: do not spin while the condition lasts.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        auto served = serve_connection(listener, connection.get());
        if (const auto* url = std::get_if<std::string>(&served)) {
            connection = FileDescriptor();
            // Out of the table before the event: a page that hears it and cancels is told the
            // listener is gone.
            listener.running->remove(listener.port, *listener.stop);
            emit_callback(*url, listener.emit);
            return;
        }
        if (std::get<Served>(served) == Served::Stop) return;
    }
}

}  // namespace

bool RunningListeners::stop(std::uint16_t port) {
    std::lock_guard lock(mutex_);
    const auto found = listeners_.find(port);
    if (found == listeners_.end()) return false;
    found->second->raise();
    listeners_.erase(found);
    return true;
}

void RunningListeners::add(std::uint16_t port, std::shared_ptr<StopSignal> signal) {
    std::lock_guard lock(mutex_);
    listeners_.insert_or_assign(port, std::move(signal));
}

void RunningListeners::remove(std::uint16_t port, const StopSignal& signal) {
    std::lock_guard lock(mutex_);
    const auto found = listeners_.find(port);
    if (found != listeners_.end() && found->second.get() == &signal) listeners_.erase(found);
}

Result<std::uint16_t> start_listener(const ListenerOptions& options, EmitEvent emit,
                                     DiagnosticLog log,
                                     const std::shared_ptr<RunningListeners>& running) {
    std::optional<FileDescriptor> listener;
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
    if (::getsockname(listener->get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return os_failure();
    const std::uint16_t port = ntohs(address.sin_port);
    auto stop = std::make_shared<StopSignal>();
    if (stop->fd() < 0) return os_failure();
    running->add(port, stop);
    auto state =
        std::make_unique<Listener>(Listener{std::move(*listener), port, options.response,
                                            std::move(emit), std::move(log), stop, running});
    try {
        std::thread([state = std::move(state)] {
            listen_until_done(*state);
            // Whatever ended it, the port closes now (with the socket) and is no longer ours.
            state->running->remove(state->port, *state->stop);
        }).detach();
    } catch (const std::system_error& error) {
        running->remove(port, *stop);
        return fail(error.what());
    }
    return port;
}

Status stop_listener(std::uint16_t port, RunningListeners& running) {
    // Stopped through its own signal, never over the network: a port that is not (or no longer)
    // one of ours may be another program's, which must get nothing from us.
    if (!running.stop(port))
        return fail("no sign-in listener of this application is running on port " +
                    std::to_string(port));
    return {};
}

}  // namespace halvik::oauth
