// The sign-in loopback listener with the real application: a packaged page starts and cancels
// listeners through the page bridge and reports the events it hears, while the test plays the
// browser byte for byte over plain sockets (or lets the web view itself land on the listener).
// The answers expected here are written out from the exchange's rules, not taken from the
// application's code.
//
// "No event" is never waited for: a test ends with a callback whose event must be the next one
// the page hears. Events leave the application in the order they are emitted, and every request
// before that callback has been answered (or its listener has closed its port), so an event owed
// to an earlier request would have come first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness/app_test.h"
#include "harness/driven_page.h"
#include "harness/fixtures.h"
#include "harness/pages.h"
#include "harness/poll.h"
#include "harness/raw_tcp.h"

namespace halvik::e2e {
namespace {

using nlohmann::json;

constexpr std::string_view kStart = "plugin:oauth|start";
constexpr std::string_view kCancel = "plugin:oauth|cancel";
constexpr std::string_view kUrlEvent = "oauth://url";
constexpr std::string_view kInvalidUrlEvent = "oauth://invalid-url";

std::string callback_script(std::string_view host, std::uint16_t port) {
    return "<script>fetch(\"http://" + std::string(host) + ":" + std::to_string(port) +
           "/cb\",{headers:{\"Full-Url\":window.location.href}})</script>";
}

std::string built_in_page(std::string_view host, std::uint16_t port) {
    return "<html><head>" + callback_script(host, port) +
           "</head><body>Please return to the app.</body></html>";
}

// The whole answer: no header but the length, which counts bytes.
std::string answer_message(std::string_view page) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" +
           std::string(page);
}

std::string request(std::string_view request_line, const std::vector<std::string>& header_lines) {
    std::string bytes = std::string(request_line) + "\r\n";
    for (const auto& line : header_lines) bytes += line + "\r\n";
    return bytes + "\r\n";
}

std::string callback_request(std::string_view full_url) {
    return request("GET /cb HTTP/1.1",
                   {"Host: 127.0.0.1", "Accept: */*", "Full-Url: " + std::string(full_url)});
}

std::string numbered_headers(int count) {
    std::string lines;
    for (int i = 1; i <= count; ++i) lines += "X-Line-" + std::to_string(i) + ": " + "v\r\n";
    return lines;
}

json event(std::string_view name, std::string_view payload) {
    return {{"event", std::string(name)}, {"payload", std::string(payload)}};
}

::testing::AssertionResult answered_with(const RawAnswer& answer, std::string_view expected) {
    if (!answer.connected()) return ::testing::AssertionFailure() << answer.connect_error;
    if (!answer.closed)
        return ::testing::AssertionFailure()
               << "the connection was still open after " << answer.bytes.size() << " bytes: \""
               << printable(answer.bytes) << "\"";
    if (answer.reset) return ::testing::AssertionFailure() << "the connection was reset";
    if (answer.bytes != expected)
        return ::testing::AssertionFailure() << "received \"" << printable(answer.bytes)
                                             << "\"\n  expected \"" << printable(expected) << "\"";
    return ::testing::AssertionSuccess();
}

// Closed by the listener without a single byte (a reset counts: unread bytes cause one).
::testing::AssertionResult dropped(const RawAnswer& answer) {
    if (!answer.connected()) return ::testing::AssertionFailure() << answer.connect_error;
    if (!answer.closed) return ::testing::AssertionFailure() << "the connection stayed open";
    if (!answer.bytes.empty())
        return ::testing::AssertionFailure() << "received \"" << printable(answer.bytes) << "\"";
    return ::testing::AssertionSuccess();
}

class OAuthListenerTest : public AppTest {
  protected:
    void open_page() {
        const auto assets = home_.root() / "assets";
        page_.emplace(
            server_, assets,
            std::vector<std::string>{std::string(kUrlEvent), std::string(kInvalidUrlEvent)});
        AppLaunch launch;
        launch.assets_dir = assets;
        app_ = &start(DrivenPage::documents(), launch);
        ASSERT_TRUE(page_->wait_ready(kStartupTimeout))
            << "the packaged page did not load, or has no bridge";
    }

    // How the page's call settled; a failure is recorded when it never did.
    json call(std::string_view command, std::optional<json> args) {
        json settled = page_->invoke(command, std::move(args), kSettleTimeout);
        EXPECT_FALSE(settled.is_null()) << "the page reported no outcome of " << command;
        return settled;
    }

    // The port "start" resolved with; a failure is recorded when it resolved with anything else.
    std::optional<std::uint16_t> start_listener(std::optional<json> args) {
        const json settled = call(kStart, std::move(args));
        if (settled.value("ok", false) && settled["value"].is_number_integer()) {
            const auto port = settled["value"].get<std::int64_t>();
            if (port > 0 && port <= 65535) return static_cast<std::uint16_t>(port);
        }
        ADD_FAILURE() << "start did not resolve with a port: " << settled.dump();
        return std::nullopt;
    }

    RawAnswer send(std::uint16_t port, std::string_view bytes) {
        return raw_exchange(port, bytes, kSettleTimeout);
    }

    // A plain visit, answered with the built-in page while the listener waits.
    ::testing::AssertionResult still_waiting(std::uint16_t port) {
        return answered_with(send(port, request("GET / HTTP/1.1", {})),
                             answer_message(built_in_page("127.0.0.1", port)));
    }

    // Waits until the port refuses connections, as it does once its listener has ended.
    ::testing::AssertionResult refuses_connections(std::uint16_t port) {
        std::string failure;
        const bool refused = poll_until(kSettleTimeout, [&] {
            failure = connect_failure(port);
            return failure.find("Connection refused") != std::string::npos;
        });
        if (refused) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "port " << port << " still "
               << (failure.empty() ? "accepts connections" : "fails with: " + failure);
    }

    // Ends `port`'s listener with a callback carrying `full_url` and returns every event the page
    // has heard, once that callback's own event is among them.
    std::vector<json> end_with_callback(std::uint16_t port, std::string_view full_url) {
        EXPECT_TRUE(dropped(send(port, callback_request(full_url))));
        const json own = event(kUrlEvent, full_url);
        std::vector<json> events;
        poll_until(kSettleTimeout, [&] {
            events = page_->events();
            return std::find(events.begin(), events.end(), own) != events.end();
        });
        return events;
    }

    // A fresh listener and its callback: the events heard before it are all that were emitted.
    std::vector<json> events_before_a_last_callback() {
        constexpr std::string_view kLast = "http://127.0.0.1/last-callback";
        const auto port = start_listener(std::nullopt);
        if (!port) return {};
        auto events = end_with_callback(*port, kLast);
        const auto last = std::find(events.begin(), events.end(), event(kUrlEvent, kLast));
        if (last == events.end()) {
            ADD_FAILURE() << "the last callback's event did not arrive: " << json(events).dump();
            return events;
        }
        events.erase(last, events.end());
        return events;
    }

    std::optional<DrivenPage> page_;
    AppProcess* app_ = nullptr;
};

struct StartArgument {
    const char* label;
    std::optional<json> args;  // nothing: invoked with no argument at all
};

TEST_F(OAuthListenerTest, StartWithoutPortsListensOnASystemPortAndAnswersWithTheBuiltInPage) {
    ASSERT_NO_FATAL_FAILURE(open_page());
    const StartArgument cases[] = {
        {"no argument", std::nullopt},
        {"config null", json{{"config", nullptr}}},
        {"empty config", json{{"config", json::object()}}},
        {"both keys null", json{{"config", {{"ports", nullptr}, {"response", nullptr}}}}},
        {"only unknown keys", json{{"config", {{"port", 1}, {"responses", "<head>"}}}}},
    };
    std::vector<std::uint16_t> ports;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto port = start_listener(c.args);
        if (!port) continue;
        EXPECT_EQ(std::count(ports.begin(), ports.end(), *port), 0) << "port reused: " << *port;
        ports.push_back(*port);
        // Twice: answering does not end the listener.
        EXPECT_TRUE(still_waiting(*port));
        EXPECT_TRUE(still_waiting(*port));
        // Bound to the IPv4 loopback address alone, not to every address of the machine.
        for (const std::string_view address : {"127.0.0.2", "::1"}) {
            EXPECT_NE(connect_failure(*port, address), "") << address << " reached the listener";
        }
    }
    EXPECT_EQ(events_before_a_last_callback(), std::vector<json>{});
}

struct VisitCase {
    const char* label;
    std::string request;
    std::string_view callback_host;
};

TEST_F(OAuthListenerTest, EveryRequestWithoutTheCallbackHeaderGetsThePageAndTheListenerWaits) {
    ASSERT_NO_FATAL_FAILURE(open_page());
    const auto port = start_listener(std::nullopt);
    ASSERT_TRUE(port);
    const std::string p = std::to_string(*port);
    const std::string full_url = "Full-Url: http://127.0.0.1:" + p + "/?code=1";
    constexpr std::string_view kLoopback = "127.0.0.1";
    constexpr std::string_view kLocalhost = "localhost";
    const VisitCase cases[] = {
        {"no Host", request("GET / HTTP/1.1", {}), kLoopback},
        {"Host 127.0.0.1:P", request("GET / HTTP/1.1", {"Host: 127.0.0.1:" + p}), kLoopback},
        {"Host localhost:P", request("GET / HTTP/1.1", {"Host: localhost:" + p}), kLocalhost},
        {"Host localhost", request("GET / HTTP/1.1", {"Host: localhost"}), kLocalhost},
        {"Host starting with localhost", request("GET / HTTP/1.1", {"Host: localhost.example"}),
         kLocalhost},
        {"Host value in capitals", request("GET / HTTP/1.1", {"Host: LOCALHOST:" + p}), kLoopback},
        {"host name in lower case", request("GET / HTTP/1.1", {"host: localhost:" + p}), kLoopback},
        {"later Host wins (127.0.0.1)",
         request("GET / HTTP/1.1", {"Host: localhost:" + p, "Host: 127.0.0.1:" + p}), kLoopback},
        {"later Host wins (localhost)",
         request("GET / HTTP/1.1", {"Host: 127.0.0.1:" + p, "Host: localhost:" + p}), kLocalhost},
        {"bare LF line ends", "GET / HTTP/1.1\nHost: localhost\n\n", kLocalhost},
        {"callback path without the header", request("GET /cb HTTP/1.1", {"Host: localhost:" + p}),
         kLocalhost},
        {"callback header name in lower case",
         request("GET /cb HTTP/1.1", {"Host: 127.0.0.1:" + p, "full-url: http://x.test/"}),
         kLoopback},
        {"callback header name in capitals",
         request("GET /cb HTTP/1.1", {"Host: 127.0.0.1:" + p, "FULL-URL: http://x.test/"}),
         kLoopback},
        {"another header ending in Full-Url",
         request("GET /cb HTTP/1.1", {"X-Full-Url: http://x.test/"}), kLoopback},
        {"stop path with a query", request("GET /exit?now HTTP/1.1", {"Host: localhost"}),
         kLocalhost},
        {"site icon over HTTP/1.0", request("GET /favicon.ico HTTP/1.0", {}), kLoopback},
        {"POST with a body", request("POST /token HTTP/1.1", {"Content-Length: 3"}) + "a=b",
         kLoopback},
        {"16 header lines", "GET / HTTP/1.1\r\n" + numbered_headers(15) + "Host: localhost\r\n\r\n",
         kLocalhost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(answered_with(send(*port, c.request),
                                  answer_message(built_in_page(c.callback_host, *port))));
    }
    // The same listener still takes its callback, and no request before it made an event.
    const std::string last = "http://127.0.0.1:" + p + "/done";
    EXPECT_EQ(end_with_callback(*port, last), std::vector<json>{event(kUrlEvent, last)});
    EXPECT_TRUE(refuses_connections(*port));
}

struct CallbackCase {
    const char* label;
    std::string_view path;
    std::string header_value;  // bytes as sent
    std::string_view event;
    std::string payload;
};

TEST_F(OAuthListenerTest, TheCallbackHeaderEndsTheListenerWithOneEvent) {
    ASSERT_NO_FATAL_FAILURE(open_page());
    const CallbackCase cases[] = {
        {"query and fragment", "/cb",
         "http://localhost:8123/signed-in?code=4%2F0Ab&scope=a+b&state=xyz#token=t.1&x=", kUrlEvent,
         "http://localhost:8123/signed-in?code=4%2F0Ab&scope=a+b&state=xyz#token=t.1&x="},
        {"on a first visit to any path", "/anything?x=1", "https://example.com/", kUrlEvent,
         "https://example.com/"},
        // Passed on as received: parsing would lower-case, drop the port and resolve the dots.
        {"not normalised", "/cb", "HTTPS://Example.COM:443/a/./b/../c?q=1#f", kUrlEvent,
         "HTTPS://Example.COM:443/a/./b/../c?q=1#f"},
        {"non-ASCII", "/cb", "https://example.com/Grüße?name=Zoë&city=Zürich#✓", kUrlEvent,
         "https://example.com/Grüße?name=Zoë&city=Zürich#✓"},
        {"bytes that are not UTF-8", "/cb",
         "https://example.com/a\xFF\xFE"
         "b",
         kUrlEvent, "https://example.com/a\uFFFD\uFFFDb"},
        {"bare word", "/cb", "signin", kInvalidUrlEvent, "relative URL without a base"},
        {"no host", "/cb", "http://", kInvalidUrlEvent, "empty host"},
        {"port out of range", "/cb", "http://example.com:99999/", kInvalidUrlEvent,
         "invalid port number"},
    };
    std::size_t heard = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto port = start_listener(std::nullopt);
        if (!port) continue;
        // Never a page in reply: the connection closes without a byte.
        EXPECT_TRUE(dropped(send(*port, request("GET " + std::string(c.path) + " HTTP/1.1",
                                                {"Host: localhost:" + std::to_string(*port),
                                                 "Full-Url: " + c.header_value}))));
        const auto events = page_->wait_for_events(heard + 1, kSettleTimeout);
        ASSERT_EQ(events.size(), heard + 1) << json(events).dump();
        EXPECT_EQ(events.back(), event(c.event, c.payload));
        heard = events.size();
        EXPECT_TRUE(refuses_connections(*port));
    }
}

TEST_F(OAuthListenerTest, RequestsThatCannotBeReadAreDroppedAndTheListenerWaits) {
    ASSERT_NO_FATAL_FAILURE(open_page());
    const auto port = start_listener(std::nullopt);
    ASSERT_TRUE(port);
    const struct {
        const char* label;
        std::string request;
    } cases[] = {
        {"17 header lines", "GET / HTTP/1.1\r\n" + numbered_headers(17) + "\r\n"},
        // Past the limit the callback header is never read.
        {"callback header as the 17th line",
         "GET /cb HTTP/1.1\r\n" + numbered_headers(16) + "Full-Url: http://127.0.0.1/17\r\n\r\n"},
        {"head without its end", "GET / HTTP/1.1\r\nHost: localhost\r\n"},
        {"not HTTP", "hello\r\n\r\n"},
        {"longer than one read", request("GET /?" + std::string(5000, 'a') + " HTTP/1.1", {})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(dropped(send(*port, c.request)));
        EXPECT_TRUE(still_waiting(*port));
    }
    // A browser gone before its answer is written (or even read) costs only its connection.
    for (int i = 0; i < 3; ++i) {
        std::string why;
        EXPECT_TRUE(send_and_hang_up(*port, request("GET / HTTP/1.1", {}), why)) << why;
    }
    EXPECT_TRUE(still_waiting(*port));
    const std::string last = "http://127.0.0.1/done";
    EXPECT_EQ(end_with_callback(*port, last), std::vector<json>{event(kUrlEvent, last)});
}

std::size_t open_descriptors(pid_t pid) {
    const auto dir = std::filesystem::path("/proc") / std::to_string(pid) / "fd";
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                  std::filesystem::directory_iterator()));
}

// Ten thousand connections in a row that carry no usable request, as a port scanner or a
// confused client sends them: each costs only itself, the application keeps no descriptor for
// any of them, and the next real request is answered.
TEST_F(OAuthListenerTest, TenThousandMalformedConnectionsLeaveTheListenerServing) {
    ASSERT_NO_FATAL_FAILURE(open_page());
    const auto port = start_listener(std::nullopt);
    ASSERT_TRUE(port);
    ASSERT_TRUE(still_waiting(*port));
    const std::size_t descriptors_before = open_descriptors(app_->pid());

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("random seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const std::string page_answer = answer_message(built_in_page("127.0.0.1", *port));
    constexpr int kConnections = 10000;
    int misbehaved = 0;
    std::string first_misbehaviour;
    for (int i = 0; i < kConnections; ++i) {
        std::string bytes;
        bool hang_up = false;
        switch (i % 6) {
            case 0: {  // noise of any length up to past one read
                bytes.resize(1 + random() % 5000);
                for (auto& byte : bytes) byte = static_cast<char>(random());
                if (bytes[0] == '\x01') bytes[0] = '\x02';  // not the stop marker
                break;
            }
            case 1:
                bytes = "GET / HTTP/1.1\r\n" + numbered_headers(17 + random() % 40) + "\r\n";
                break;
            case 2:
                bytes = "GET /cb HTTP/1.1\r\nHost: localhost\r\nFull-Url: http://x/";
                break;
            case 3:
                bytes = "\x01\x03";  // half a stop marker
                break;
            case 4:  // gone before a byte
                hang_up = true;
                break;
            default:  // gone in the middle of a request
                bytes = "GET / HTTP/1.1\r\nHost: loc";
                hang_up = true;
                break;
        }
        std::string problem;
        if (hang_up) {
            send_and_hang_up(*port, bytes, problem);
        } else {
            const RawAnswer answer = send(*port, bytes);
            if (!answer.connected()) {
                problem = answer.connect_error;
            } else if (!answer.closed) {
                problem = "the connection stayed open";
            } else if (!answer.bytes.empty() && answer.bytes != page_answer) {
                problem = "received \"" + printable(answer.bytes) + "\"";
            }
        }
        if (!problem.empty() && misbehaved++ == 0)
            first_misbehaviour = "connection " + std::to_string(i) + ": " + problem;
    }
    EXPECT_EQ(misbehaved, 0) << "first: " << first_misbehaviour;

    EXPECT_TRUE(still_waiting(*port));
    // A descriptor kept per connection would show in the thousands; a few come and go with the
    // web view's own work.
    EXPECT_LE(open_descriptors(app_->pid()), descriptors_before + 16);
    const std::string last = "http://127.0.0.1/after-the-noise";
    EXPECT_EQ(end_with_callback(*port, last), std::vector<json>{event(kUrlEvent, last)});
}

TEST_F(OAuthListenerTest, StopRequestsAndCancelEndTheListenerWithoutAnEvent) {
    ASSERT_NO_FATAL_FAILURE(open_page());
    const struct {
        const char* label;
        std::string raw;  // empty: the page cancels
    } cases[] = {
        {"stop path", request("GET /exit HTTP/1.1", {"Host: 127.0.0.1"})},
        {"stop path carrying the callback header",
         request("GET /exit HTTP/1.1", {"Full-Url: http://127.0.0.1/exit"})},
        {"stop marker", std::string("\x01\x03\x03\x07", 4)},
        {"stop marker before a request",
         std::string("\x01\x03\x03\x07", 4) + request("GET / HTTP/1.1", {})},
        {"cancel from the page", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto port = start_listener(std::nullopt);
        if (!port) continue;
        EXPECT_TRUE(still_waiting(*port));
        if (c.raw.empty()) {
            EXPECT_EQ(call(kCancel, json{{"port", *port}}),
                      (json{{"ok", true}, {"type", "null"}, {"value", nullptr}}));
        } else {
            EXPECT_TRUE(dropped(send(*port, c.raw)));
        }
        EXPECT_TRUE(refuses_connections(*port));
    }
    EXPECT_EQ(events_before_a_last_callback(), std::vector<json>{});
}

struct CallCase {
    const char* label;
    std::string_view command;
    json args;
    json expected;               // the settled call; without its error when error_contains is set
    std::string error_contains;  // for texts of the OS and the argument decoder: a part of them
};

json resolved_with(json value) {
    return {{"ok", true}, {"type", value.is_null() ? "null" : "number"}, {"value", value}};
}
json rejected_with(std::string_view text) {
    return {{"ok", false}, {"type", "string"}, {"error", text}};
}

// Connections are served one at a time, so each gets a few seconds to deliver its request and
// take its answer: clients that connect and say nothing, trickle bytes, stop half-way or never
// read the answer are cut off in turn, and the browser's callback queued behind them is served.
TEST_F(OAuthListenerTest, ConnectionsThatHoldOnAreCutOffAndTheCallbackBehindThemIsServed) {
    ASSERT_NO_FATAL_FAILURE(open_page());
    // An answer larger than the way back can hold, so a client that reads nothing stalls it.
    const std::string response(8 << 20, 'x');
    const auto port = start_listener(json{{"config", {{"response", response}}}});
    ASSERT_TRUE(port);
    const std::string full_answer =
        answer_message("<head>" + callback_script("127.0.0.1", *port) + "</head>" + response);
    const std::string visit = request("GET / HTTP/1.1", {});
    const struct {
        const char* label;
        HeldConnection::Options options;
        bool answered_in_part;  // else closed without an answer
    } cases[] = {
        // The tricklers come first, so the listener is waiting on each while its bytes come:
        // it reads what is there once and does not wait for more.
        {"the stop marker a byte at a time",
         {.first = "\x01", .drip = "\x03\x03\x07", .interval = 1s},
         false},
        {"a request a byte at a time", {.drip = visit, .interval = 1s}, false},
        {"a byte at once, then the rest a byte at a time",
         {.first = "G", .drip = visit.substr(1), .interval = 1s},
         false},
        {"half a request", {.first = "GET / HTTP/1.1\r\nHost: loc"}, false},
        {"silent", {}, false},
        {"a request whose answer is never read",
         {.first = visit, .small_receive_buffer = true},
         true},
    };
    std::vector<std::unique_ptr<HeldConnection>> held;
    for (const auto& c : cases) {
        held.push_back(std::make_unique<HeldConnection>(*port, c.options));
        EXPECT_EQ(held.back()->error(), "") << c.label;
    }

    // The browser's callback, queued behind every one of them.
    const std::string url = "http://127.0.0.1:" + std::to_string(*port) + "/cb?code=behind";
    EXPECT_TRUE(dropped(raw_exchange(*port, callback_request(url), kScenarioTimeout)));
    const auto events = page_->wait_for_events(1, kSettleTimeout);
    EXPECT_EQ(events, std::vector<json>{event(kUrlEvent, url)});
    EXPECT_TRUE(refuses_connections(*port));

    for (std::size_t i = 0; i < held.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        const RawAnswer answer = held[i]->read_until_closed(kSettleTimeout);
        if (!cases[i].answered_in_part) {
            EXPECT_TRUE(dropped(answer));
            continue;
        }
        EXPECT_TRUE(answer.closed) << "the connection stayed open";
        EXPECT_TRUE(full_answer.starts_with(answer.bytes)) << "not the start of the answer";
        EXPECT_LT(answer.bytes.size(), full_answer.size()) << "the whole answer was written";
    }
}

// "cancel" reaches only listeners this application started and that still run. Any other port
// is refused with a text saying so, and gets nothing: it may be another program's.
TEST_F(OAuthListenerTest, CancelStopsOnlyTheApplicationsOwnRunningListeners) {
    ASSERT_NO_FATAL_FAILURE(open_page());
    TakenPort other_program;
    const auto closed = free_ports(1).front();

    const auto cancelled = start_listener(std::nullopt);
    const auto called_back = start_listener(std::nullopt);
    const auto exited = start_listener(std::nullopt);
    const auto taken_over = start_listener(std::nullopt);
    ASSERT_TRUE(cancelled && called_back && exited && taken_over);
    ASSERT_EQ(call(kCancel, json{{"port", *cancelled}}), resolved_with(nullptr));
    EXPECT_EQ(end_with_callback(*called_back, "http://127.0.0.1/called-back"),
              std::vector<json>{event(kUrlEvent, "http://127.0.0.1/called-back")});
    EXPECT_TRUE(dropped(send(*exited, request("GET /exit HTTP/1.1", {}))));
    EXPECT_TRUE(dropped(send(*taken_over, callback_request("http://127.0.0.1/taken-over"))));
    for (const auto port : {*cancelled, *called_back, *exited, *taken_over})
        EXPECT_TRUE(refuses_connections(port)) << port;
    // A listener of ours ended, and another program has its port now.
    TakenPort successor(*taken_over);

    const auto not_ours = [](std::uint16_t port) {
        return rejected_with("no sign-in listener of this application is running on port " +
                             std::to_string(port));
    };
    const struct {
        const char* label;
        json port;
        json expected;             // the settled call; without its error when error_prefix is set
        std::string error_prefix;  // for the argument decoder's texts: their start
    } cases[] = {
        {"another program's listening port", other_program.port(), not_ours(other_program.port()),
         ""},
        {"a port that nothing listens on", closed, not_ours(closed), ""},
        {"a listener's port once cancelled", *cancelled, not_ours(*cancelled), ""},
        {"a listener's port after its callback", *called_back, not_ours(*called_back), ""},
        {"a listener's port after a stop request", *exited, not_ours(*exited), ""},
        {"a listener's port another program took over", *taken_over, not_ours(*taken_over), ""},
        {"port 0", 0, not_ours(0), ""},
        {"port 65536",
         65536,
         {{"ok", false}, {"type", "string"}},
         "invalid args `port` for command `cancel`: "},
        {"port -1",
         -1,
         {{"ok", false}, {"type", "string"}},
         "invalid args `port` for command `cancel`: "},
        {"port 1e10",
         1e10,
         {{"ok", false}, {"type", "string"}},
         "invalid args `port` for command `cancel`: "},
        {"port as text",
         std::to_string(other_program.port()),
         {{"ok", false}, {"type", "string"}},
         "invalid args `port` for command `cancel`: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        json settled = call(kCancel, json{{"port", c.port}});
        if (!c.error_prefix.empty()) {
            const std::string error = settled.value("error", "");
            EXPECT_TRUE(error.starts_with(c.error_prefix) && error.size() > c.error_prefix.size())
                << settled.dump();
            settled.erase("error");
        }
        EXPECT_EQ(settled, c.expected);
    }
    EXPECT_EQ(other_program.arrivals(), "");
    EXPECT_EQ(successor.arrivals(), "");

    // Its own listeners still cancel: one at rest, and one waiting on a silent connection.
    const auto at_rest = start_listener(std::nullopt);
    const auto busy = start_listener(std::nullopt);
    ASSERT_TRUE(at_rest && busy);
    EXPECT_TRUE(still_waiting(*at_rest));
    HeldConnection silent(*busy, {});
    ASSERT_EQ(silent.error(), "");
    for (const auto port : {*at_rest, *busy}) {
        EXPECT_EQ(call(kCancel, json{{"port", port}}), resolved_with(nullptr)) << port;
        EXPECT_TRUE(refuses_connections(port)) << port;
    }
    EXPECT_TRUE(silent.read_until_closed(kSettleTimeout).closed);
    const std::vector<json> heard{event(kUrlEvent, "http://127.0.0.1/called-back"),
                                  event(kUrlEvent, "http://127.0.0.1/taken-over")};
    EXPECT_EQ(events_before_a_last_callback(), heard);
}

TEST_F(OAuthListenerTest, PortListsAndRejectedCalls) {
    ASSERT_NO_FATAL_FAILURE(open_page());
    const TakenPort taken;
    const TakenPort also_taken;
    const auto free = free_ports(3);
    const CallCase cases[] = {
        {"first port taken",
         kStart,
         {{"config", {{"ports", {taken.port(), free[0]}}}}},
         resolved_with(free[0]),
         ""},
        {"first free port wins",
         kStart,
         {{"config", {{"ports", {free[1], free[2]}}}}},
         resolved_with(free[1]),
         ""},
        {"every port taken",
         kStart,
         {{"config", {{"ports", {taken.port(), also_taken.port()}}}}},
         {{"ok", false}, {"type", "string"}},
         "Address already in use"},
        {"no ports",
         kStart,
         {{"config", {{"ports", json::array()}}}},
         rejected_with("could not resolve to any addresses"),
         ""},
        {"cancel with nothing listening",
         kCancel,
         {{"port", free[2]}},
         rejected_with("no sign-in listener of this application is running on port " +
                       std::to_string(free[2])),
         ""},
        {"cancel without a port",
         kCancel,
         json::object(),
         {{"ok", false}, {"type", "string"}},
         "invalid args `port` for command `cancel`"},
        {"start with malformed ports",
         kStart,
         {{"config", {{"ports", "8080"}}}},
         {{"ok", false}, {"type", "string"}},
         "invalid args `config` for command `start`"},
        {"unknown command",
         "plugin:oauth|stop",
         {{"port", free[2]}},
         rejected_with("command stop not found"),
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        json settled = call(c.command, c.args);
        if (!c.error_contains.empty()) {
            const std::string error = settled.value("error", "");
            EXPECT_NE(error.find(c.error_contains), std::string::npos) << settled.dump();
            settled.erase("error");
        }
        EXPECT_EQ(settled, c.expected);
    }
    // The listeners that did start are the ones named, and they serve.
    EXPECT_TRUE(still_waiting(free[0]));
    EXPECT_TRUE(still_waiting(free[1]));
}

TEST_F(OAuthListenerTest, TheResponseTextIsAnsweredWithTheScriptPutIntoItsHead) {
    ASSERT_NO_FATAL_FAILURE(open_page());
    const struct {
        const char* label;
        std::string response;
        // The expected page with "$" where the callback script goes.
        std::string expected;
    } cases[] = {
        {"full document",
         "<!DOCTYPE html><html><head><title>Signed in</title></head><body>Done</body></html>",
         "<!DOCTYPE html><html><head>$<title>Signed in</title></head><body>Done</body></html>"},
        {"body only", "<body><p>Done</p></body>", "<head>$</head><body><p>Done</p></body>"},
        {"plain text", "You are signed in.", "<head>$</head>You are signed in."},
        {"tags in capitals", "<HTML><HEAD></HEAD><BODY>x</BODY></HTML>",
         "<head>$</head><HTML><HEAD></HEAD><BODY>x</BODY></HTML>"},
        {"every head", "<head></head><body><template><head></head></template></body>",
         "<head>$</head><body><template><head>$</head></template></body>"},
        // The length counts bytes, not characters.
        {"non-ASCII text", "Angemeldet – zurück zur App ✓",
         "<head>$</head>Angemeldet – zurück zur App ✓"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto port = start_listener(json{{"config", {{"response", c.response}}}});
        if (!port) continue;
        std::string page;
        for (const char ch : c.expected) {
            page += ch == '$' ? callback_script("localhost", *port) : std::string(1, ch);
        }
        EXPECT_TRUE(answered_with(
            send(*port, request("GET / HTTP/1.1", {"Host: localhost:" + std::to_string(*port)})),
            answer_message(page)));
    }
}

TEST_F(OAuthListenerTest, TwoListenersEachEndOnTheirOwnCallback) {
    ASSERT_NO_FATAL_FAILURE(open_page());
    const auto first = start_listener(std::nullopt);
    const auto second = start_listener(json{{"config", {{"response", "second"}}}});
    ASSERT_TRUE(first && second);
    ASSERT_NE(*first, *second);
    EXPECT_TRUE(still_waiting(*first));
    EXPECT_TRUE(answered_with(
        send(*second, request("GET / HTTP/1.1", {})),
        answer_message("<head>" + callback_script("127.0.0.1", *second) + "</head>second")));

    const std::string second_url = "http://127.0.0.1:" + std::to_string(*second) + "/cb?who=2";
    EXPECT_EQ(end_with_callback(*second, second_url),
              std::vector<json>{event(kUrlEvent, second_url)});
    EXPECT_TRUE(refuses_connections(*second));
    EXPECT_TRUE(still_waiting(*first));

    const std::string first_url = "http://127.0.0.1:" + std::to_string(*first) + "/cb?who=1";
    EXPECT_EQ(end_with_callback(*first, first_url),
              (std::vector<json>{event(kUrlEvent, second_url), event(kUrlEvent, first_url)}));
    EXPECT_TRUE(refuses_connections(*first));
}

// The web view itself as the browser: it loads the answer page, whose script sends the page's
// own address back, fragment included. The callback must go to the host the page came from, or
// the browser would treat it as a request to another site.
TEST_F(OAuthListenerTest, ABrowserLandingOnTheListenerSendsBackItsFullAddress) {
    ASSERT_NO_FATAL_FAILURE(open_page());
    std::size_t heard = 0;
    for (const std::string_view host : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        const auto port = start_listener(std::nullopt);
        if (!port) continue;
        const std::string landing = "http://" + std::string(host) + ":" + std::to_string(*port) +
                                    "/signed-in?code=4%2F0Ab&state=xyz#session=s1";
        ASSERT_TRUE(page_->open_frame(landing, kSettleTimeout));
        const auto events = page_->wait_for_events(heard + 1, kStartupTimeout);
        ASSERT_EQ(events.size(), heard + 1) << "no event for " << landing;
        EXPECT_EQ(events.back(), event(kUrlEvent, landing));
        heard = events.size();
        EXPECT_TRUE(refuses_connections(*port));
    }
}

// Remote pages of the granted host use the page API but not the application's own services.
TEST_F(OAuthListenerTest, GrantedRemotePagesAreRefusedTheListener) {
    const TakenPort listening;
    server_.serve(
        "/remote.html",
        html_page(bridge_test_script() + fixture_script("oauth_remote.js", listening.port()), ""));
    start(documents_for(server_.url("/remote.html")));
    const auto report = server_.wait_for_report("oauth", kStartupTimeout + kSettleTimeout);
    ASSERT_TRUE(report) << "the remote page reported nothing";
    EXPECT_EQ(report->value("fullscreen", json()),
              (json{{"ok", true}, {"type", "boolean"}, {"value", false}}))
        << "the page should hold the grant";
    for (const char* command : {"start", "cancel"}) {
        SCOPED_TRACE(command);
        const json settled = report->value(command, json());
        EXPECT_EQ(settled.value("ok", true), false) << settled.dump();
        EXPECT_EQ(settled.value("type", ""), "string") << settled.dump();
        EXPECT_TRUE(settled.value("error", "").starts_with("not allowed: ")) << settled.dump();
    }
}

}  // namespace
}  // namespace halvik::e2e
