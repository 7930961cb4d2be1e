// Talking to a loopback port byte for byte, as no HTTP client would: a request sent in one write
// exactly as given, and everything the server sends back until it closes the connection, with
// nothing added, removed or reinterpreted. Also ports that are taken or free, for binding tests.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvik::e2e {

struct RawAnswer {
    std::string connect_error;  // the OS text when connecting or sending failed; "" otherwise
    std::string bytes;          // everything received before the connection ended
    bool closed = false;        // the server ended the connection (end of stream or reset)
    bool reset = false;         // it ended with a reset rather than an orderly close

    bool connected() const { return connect_error.empty(); }
};

// Connects to 127.0.0.1:`port`, writes `request` with one write, and reads until the server
// closes the connection or `timeout` passes (then `closed` is false). The writing side is never
// shut down, so a close is the server's own decision.
RawAnswer raw_exchange(std::uint16_t port, std::string_view request,
                       std::chrono::milliseconds timeout);

// "" when a connection to `address` (an IPv4 or IPv6 literal) at `port` is accepted (it is closed
// again at once), else the OS text of the failure ("Connection refused").
std::string connect_failure(std::uint16_t port, std::string_view address = "127.0.0.1");

// Connects, writes `request` and at once resets the connection, as a browser tab closed
// mid-request does; false (with the reason in `why`) when it could not connect or write.
bool send_and_hang_up(std::uint16_t port, std::string_view request, std::string& why);

// A port on 127.0.0.1 held by a listening socket of the test for as long as the object lives.
class TakenPort {
  public:
    TakenPort();  // throws when no port can be bound
    // Takes `port` itself, also while connections of a listener that had it linger in TIME_WAIT.
    explicit TakenPort(std::uint16_t port);
    ~TakenPort();
    TakenPort(const TakenPort&) = delete;
    TakenPort& operator=(const TakenPort&) = delete;

    std::uint16_t port() const { return port_; }

    // What reached the port so far: "" when no connection came; otherwise "a connection" and
    // the bytes it had sent, printable. Connections are taken and closed.
    std::string arrivals();

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// A connection the test keeps open while the server serves others. It sends `first` at once
// (nothing when empty), then one byte of `drip` every `interval` from a thread of its own
// until the server ends the connection or `drip` is used up, and reads nothing until asked to.
class HeldConnection {
  public:
    struct Options {
        std::string first{};
        std::string drip{};
        std::chrono::milliseconds interval{200};
        // A small receive buffer, so that a large answer fills the way back and stays unread.
        bool small_receive_buffer = false;
    };

    HeldConnection(std::uint16_t port, Options options);
    ~HeldConnection();
    HeldConnection(const HeldConnection&) = delete;
    HeldConnection& operator=(const HeldConnection&) = delete;

    // "" once connected and `first` sent; the OS text of the failure otherwise.
    const std::string& error() const { return error_; }

    // Reads (and keeps) everything the server sends until it ends the connection; the answer
    // with `closed` false when it has not ended within `timeout`.
    RawAnswer read_until_closed(std::chrono::milliseconds timeout);

  private:
    struct Drip;
    int fd_ = -1;
    std::string error_;
    std::unique_ptr<Drip> drip_;
};

// `count` different ports on 127.0.0.1 that nothing listens on: chosen by the system while all
// were held, then released.
std::vector<std::uint16_t> free_ports(std::size_t count);

// `bytes` with control and non-ASCII bytes escaped, for failure messages.
std::string printable(std::string_view bytes);

}  // namespace halvik::e2e
