/*
 * Works on plain TCP sockets and hands failures back as OS error text, except that TakenPort
 * throws when it gets no port. connect_to(), send_all() and read_to_end() carry the one-shot
 * exchanges; HeldConnection uses the last two but connects by itself, since its buffer size has to
 * be set first. A local Fd owns a new descriptor until release() hands it to a member or the
 * caller, so early returns and throws close it. Only HeldConnection starts a thread, and its
 * destructor joins it.
 */
#include "harness/raw_tcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace halvik::e2e {

namespace {

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Leaves -1 behind, so the destructor closes nothing and the caller must close what it got.
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

std::string error_text(int error_number) {
    return std::strerror(error_number);
}

// A connected socket, or the OS text of why there is none.
std::pair<int, std::string> connect_to(std::uint16_t port, std::string_view address = "127.0.0.1") {
    // Room for either address family; the family set through the matching view below tells
    // socket() which kind to open.
    sockaddr_storage storage{};
    socklen_t length = 0;
    const std::string host(address);
    if (auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        ::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof *v4;
    } else if (auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
               ::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof *v6;
    } else {
        return {-1, "not an IP address: " + host};
    }
    // Close-on-exec keeps programs the tests start from inheriting the socket and holding the
    // connection open after it is closed here.
    Fd socket(::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) return {-1, error_text(errno)};
    int connected = 0;
    do {
        connected = ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&storage), length);
    } while (connected != 0 && errno == EINTR);
    if (connected != 0) return {-1, error_text(errno)};
    return {socket.release(), ""};
}

// Writes all of `bytes`; the OS text of the failure otherwise.
std::string send_all(int fd, std::string_view bytes) {
    // send() may take only part of the bytes, so the view shrinks by what was taken; empty input
    // sends nothing and succeeds.
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE
        // and end the test program instead of returning an error.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return error_text(errno);
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return "";
}

// Reads into `answer` until the server ends the connection or `timeout` passes.
void read_to_end(int fd, RawAnswer& answer, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::array<char, 8192> buffer{};
    for (;;) {
        // Worked out afresh each round, so the deadline covers the whole read: with 1000 ms
        // allowed and 300 ms spent, poll() gets 700.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd readable{fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // Time ran out or poll() failed: closed stays false, and the bytes received so far are
        // kept.
        if (ready <= 0) return;
        // poll() also wakes for a hang-up or an error, which recv() then reports as 0 or -1.
        const ssize_t received = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (received < 0 && errno == EINTR) continue;
        if (received < 0) {
            answer.closed = true;
            // A reset leaves connect_error empty, as it is an outcome with a flag of its own;
            // other errors put their text there, which makes connected() false.
            answer.reset = errno == ECONNRESET;
            if (!answer.reset) answer.connect_error = error_text(errno);
            return;
        }
        if (received == 0) {
            answer.closed = true;
            return;
        }
        answer.bytes.append(buffer.data(), static_cast<std::size_t>(received));
    }
}

}  // namespace

RawAnswer raw_exchange(std::uint16_t port, std::string_view request,
                       std::chrono::milliseconds timeout) {
    RawAnswer answer;
    auto [fd, failure] = connect_to(port);
    if (fd < 0) {
        answer.connect_error = failure;
        return answer;
    }
    // Takes over the bare descriptor from connect_to(), so each return below closes it.
    Fd socket(fd);
    // On loopback a request this small leaves in one segment, so the server's single read sees
    // all of it.
    answer.connect_error = send_all(socket.get(), request);
    if (!answer.connect_error.empty()) return answer;
    read_to_end(socket.get(), answer, timeout);
    return answer;
}

std::string connect_failure(std::uint16_t port, std::string_view address) {
    auto [fd, failure] = connect_to(port, address);
    if (fd >= 0) ::close(fd);
    return failure;
}

bool send_and_hang_up(std::uint16_t port, std::string_view request, std::string& why) {
    auto [fd, failure] = connect_to(port);
    if (fd < 0) {
        why = failure;
        return false;
    }
    // Its destructor does the actual reset: close() runs as the function returns, when the linger
    // option is in place.
    Fd socket(fd);
    why = send_all(socket.get(), request);
    if (!why.empty()) return false;
    // Lingering for no time makes close() send a reset instead of an orderly end.
    const linger abort{1, 0};
    if (::setsockopt(socket.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort) != 0) {
        why = error_text(errno);
        return false;
    }
    return true;
}

TakenPort::TakenPort() {
    Fd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Port 0 lets the system choose a free port; getsockname() below then tells which one it was.
    const sockaddr_in address = loopback(0);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (socket.get() < 0 ||
        ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.get(), 8) != 0 ||
        ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        throw std::runtime_error("cannot hold a port on 127.0.0.1: " + error_text(errno));
    }
    port_ = ntohs(bound.sin_port);
    fd_ = socket.release();
}

TakenPort::TakenPort(std::uint16_t port) {
    Fd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = loopback(port);
    // With SO_REUSEADDR, set before bind(), connections left in TIME_WAIT don't block the port; a
    // socket still listening there does, and the constructor throws.
    const int on = 1;
    if (socket.get() < 0 ||
        ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.get(), 8) != 0) {
        throw std::runtime_error("cannot hold port " + std::to_string(port) +
                                 " on 127.0.0.1: " + error_text(errno));
    }
    port_ = port;
    fd_ = socket.release();
}

TakenPort::~TakenPort() {
    if (fd_ >= 0) ::close(fd_);
}

std::string TakenPort::arrivals() {
    std::string seen;
    for (;;) {
        // The listening socket is blocking, so poll() with no wait comes first and accept4() is
        // reached only when something is pending. The kernel completes connections up to the
        // backlog by itself, so clients can connect before this is called.
        pollfd waiting{fd_, POLLIN, 0};
        if (::poll(&waiting, 1, 0) <= 0) return seen;
        Fd connection(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (connection.get() < 0) return seen;
        std::array<char, 4096> buffer{};
        // Takes what has come by now, at most 4096 bytes; a client that connected but sent nothing
        // gives -1 here and shows as an empty quotation.
        const ssize_t received = ::recv(connection.get(), buffer.data(), buffer.size(), 0);
        seen += "a connection, sending \"" +
                printable(std::string_view(buffer.data(),
                                           received > 0 ? static_cast<std::size_t>(received) : 0)) +
                "\"; ";
    }
}

// Shared by the drip thread and the destructor; stop is read and written only under mutex.
struct HeldConnection::Drip {
    std::mutex mutex;
    std::condition_variable stop_changed;
    bool stop = false;
    std::thread thread;
};

HeldConnection::HeldConnection(std::uint16_t port, Options options) {
    Fd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) {
        error_ = error_text(errno);
        return;
    }
    // Done before connect(), because the handshake settles the window scale from the buffer size.
    if (options.small_receive_buffer) {
        const int size = 4096;
        ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    const sockaddr_in address = loopback(port);
    int connected = 0;
    do {
        connected =
            ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (connected != 0 && errno == EINTR);
    if (connected != 0) {
        error_ = error_text(errno);
        return;
    }
    error_ = send_all(socket.get(), options.first);
    // Kept even when sending failed, so the destructor closes it; a non-empty error_ then prevents
    // both the drip and any reading.
    fd_ = socket.release();
    if (!error_.empty() || options.drip.empty()) return;
    // drip_ and fd_ must be set before the thread starts, since it uses both.
    drip_ = std::make_unique<Drip>();
    drip_->thread =
        std::thread([this, drip = std::move(options.drip), interval = options.interval] {
            std::unique_lock lock(drip_->mutex);
            for (const char byte : drip) {
                // The wait comes before each byte and releases the lock meanwhile: "ab" at 200 ms
                // goes out at about 200 and 400 ms. A stop ends the wait early, so the destructor
                // needn't sit out the interval.
                if (drip_->stop_changed.wait_for(lock, interval, [this] { return drip_->stop; }))
                    return;
                if (::send(fd_, &byte, 1, MSG_NOSIGNAL) != 1) return;  // the server has ended it
            }
        });
}

HeldConnection::~HeldConnection() {
    if (drip_) {
        {
            std::lock_guard lock(drip_->mutex);
            drip_->stop = true;
        }
        drip_->stop_changed.notify_all();
        // Joined before fd_ is closed, or the thread could write to a descriptor number already
        // reused. Destroying a thread that is still joinable would end the program.
        drip_->thread.join();
    }
    if (fd_ >= 0) ::close(fd_);
}

RawAnswer HeldConnection::read_until_closed(std::chrono::milliseconds timeout) {
    // Starts empty on each call, so a second call after a timeout returns just the bytes that came
    // since.
    RawAnswer answer;
    answer.connect_error = error_;
    if (fd_ < 0 || !error_.empty()) return answer;
    read_to_end(fd_, answer, timeout);
    return answer;
}

std::vector<std::uint16_t> free_ports(std::size_t count) {
    // Listening sockets that never accepted a connection leave no TIME_WAIT behind.
    std::vector<TakenPort> held(count);
    std::vector<std::uint16_t> ports;
    for (const auto& taken : held) ports.push_back(taken.port());
    return ports;
}

// Doubling the backslash keeps the output unambiguous: a line feed shows as \n, but a backslash
// followed by an n shows as \\n.
std::string printable(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // char may be signed; as unsigned, 0xc3 is seen to be above 0x7f and splits into the
        // digits c and 3, giving \xc3.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte >= 0x7f) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace halvik::e2e
