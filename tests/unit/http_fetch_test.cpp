#include "app/invoke/http_fetch.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "http_fetch_raw_server.h"

namespace halvik {
namespace {

using http_fetch_test::RawHttpServer;

// Remembers everything the fetch told it; optionally fails like a full disk would.
class RecordingSink : public FetchSink {
  public:
    std::vector<int> begins;
    std::string body;
    size_t writes = 0;
    size_t largest_write = 0;
    bool wrote_before_begin = false;

    std::optional<std::string> fail_begin;
    size_t fail_on_write = 0;  // 1-based; 0: never
    std::string write_failure;

    Status begin(int status_code) override {
        begins.push_back(status_code);
        if (fail_begin) return fail(*fail_begin);
        return {};
    }
    Status write(std::string_view chunk) override {
        if (begins.empty()) wrote_before_begin = true;
        ++writes;
        largest_write = std::max(largest_write, chunk.size());
        if (writes == fail_on_write) return fail(write_failure);
        body.append(chunk);
        return {};
    }
};

// Every byte value, NUL and CR LF included, in an order that differs with `seed`.
std::string pattern(size_t size, unsigned seed = 0) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + seed * 13 + i / 251) & 0xff);
    return bytes;
}

// A cpp-httplib server on 127.0.0.1 (or another loopback address), listening on a port of its
// own.
class LibServer {
  public:
    explicit LibServer(
        std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>(),
        std::string host = "127.0.0.1")
        : server_(std::move(server)), host_(std::move(host)) {}
    ~LibServer() {
        server_->stop();
        if (thread_.joinable()) thread_.join();
    }
    httplib::Server& routes() { return *server_; }
    void start() {
        port_ = server_->bind_to_any_port(host_);
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // stop() only ends a server that has begun running.
        while (!server_->is_running()) std::this_thread::yield();
    }
    std::string url(std::string_view path, std::string_view scheme = "http") const {
        return std::string(scheme) + "://" + host_ + ":" + std::to_string(port_) +
               std::string(path);
    }
    int port() const { return port_; }

  private:
    std::unique_ptr<httplib::Server> server_;
    std::string host_;
    std::thread thread_;
    int port_ = 0;
};

// A failed fetch whose text starts with "Network Error: " and holds `detail`.
::testing::AssertionResult IsNetworkError(const Status& status, std::string_view detail = "") {
    if (status.ok()) return ::testing::AssertionFailure() << "the fetch succeeded";
    const std::string& error = status.error();
    if (!error.starts_with("Network Error: ") || error.find(detail) == std::string::npos)
        return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess();
}

RawHttpServer::Reply reply(std::string status_line, std::string_view headers, std::string body,
                           bool reset = false) {
    return {status_line + "\r\n" + std::string(headers) + "Connection: close\r\n\r\n" + body,
            reset};
}

class HttpFetch : public ::testing::Test {
  protected:
    // A proxy in the developer's environment must not carry loopback traffic away.
    static void SetUpTestSuite() {
        setenv("no_proxy", "127.0.0.1,127.0.0.2", 1);
        setenv("NO_PROXY", "127.0.0.1,127.0.0.2", 1);
    }
};

TEST_F(HttpFetch, HandsOverTheBodyBytesUnchanged) {
    const std::string binary = pattern(70'000);
    const std::string not_really_gzip = "\x1f\x8b\x08 these bytes are not decoded";
    LibServer server;
    auto& routes = server.routes();
    routes.Get("/binary", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(binary, "application/octet-stream");
    });
    routes.Get("/empty", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("", "text/plain");
    });
    routes.Get("/created", [](const httplib::Request&, httplib::Response& response) {
        response.status = 201;
        response.set_content("made", "text/plain");
    });
    routes.Get("/chunked", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain",
                                              [](size_t offset, httplib::DataSink& sink) {
                                                  if (offset == 0) sink.write("first,", 6);
                                                  if (offset == 6) sink.write("second,", 7);
                                                  if (offset == 13) sink.done();
                                                  return true;
                                              });
    });
    routes.Get("/encoded", [&](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Encoding", "gzip");
        response.set_content(not_really_gzip, "application/octet-stream");
    });
    server.start();

    struct Case {
        std::string path;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"/binary", 200, binary},           {"/empty", 200, ""},
        {"/created", 201, "made"},          {"/chunked", 200, "first,second,"},
        {"/encoded", 200, not_really_gzip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        RecordingSink sink;
        const Status status = fetch_to_sink(server.url(c.path), sink);
        ASSERT_TRUE(status.ok()) << status.error();
        EXPECT_EQ(sink.begins, std::vector<int>{c.status});
        EXPECT_FALSE(sink.wrote_before_begin);
        EXPECT_TRUE(sink.body == c.body)
            << sink.body.size() << " bytes instead of " << c.body.size();
    }
}

TEST_F(HttpFetch, StreamsALargeBodyInBoundedChunks) {
    constexpr size_t kSize = 8 * 1024 * 1024;
    const std::string body = pattern(kSize, 3);
    LibServer server;
    server.routes().Get("/large", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(kSize, "application/octet-stream",
                                      [&](size_t offset, size_t length, httplib::DataSink& sink) {
                                          sink.write(body.data() + offset,
                                                     std::min<size_t>(length, 64 * 1024));
                                          return true;
                                      });
    });
    server.start();

    RecordingSink sink;
    const Status status = fetch_to_sink(server.url("/large"), sink);
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_TRUE(sink.body == body);
    EXPECT_EQ(sink.begins, std::vector<int>{200});
    // Handed on as it arrives, never gathered first.
    EXPECT_GT(sink.writes, 8u);
    EXPECT_LE(sink.largest_write, 1024u * 1024u);
}

// Request lines and header names of a raw request head.
struct SentRequest {
    std::string request_line;
    std::multiset<std::string> header_names;
    std::string accept;
};

SentRequest parse_head(const std::string& head) {
    SentRequest sent;
    size_t start = 0;
    for (size_t end; (end = head.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = head.substr(start, end - start);
        if (start == 0) {
            sent.request_line = line;
            continue;
        }
        const auto colon = line.find(':');
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        if (name == "accept") sent.accept = line.substr(colon + 1);
        sent.header_names.insert(name);
    }
    return sent;
}

TEST_F(HttpFetch, AsksWithAcceptAloneAndKeepsNoCookies) {
    RawHttpServer server([](const std::string& head) {
        if (RawHttpServer::path_of(head) == "/sign-in")
            return reply("HTTP/1.1 302 Found",
                         "Location: /file\r\nSet-Cookie: session=secret; Path=/\r\n"
                         "Content-Length: 0\r\n",
                         "");
        return reply("HTTP/1.1 200 OK", "Content-Length: 4\r\n", "file");
    });
    RecordingSink sink;
    const Status status = fetch_to_sink(server.url("/sign-in"), sink);
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(sink.body, "file");

    const auto heads = server.request_heads();
    ASSERT_EQ(heads.size(), 2u);
    const std::string paths[] = {"/sign-in", "/file"};
    for (size_t i = 0; i < heads.size(); ++i) {
        SCOPED_TRACE(heads[i]);
        const SentRequest sent = parse_head(heads[i]);
        EXPECT_EQ(sent.request_line, "GET " + paths[i] + " HTTP/1.1");
        // No User-Agent, Cookie, Referer, Accept-Encoding: only what HTTP itself needs.
        EXPECT_EQ(sent.header_names, (std::multiset<std::string>{"host", "accept"}));
        EXPECT_EQ(sent.accept, " */*");
    }
}

// The value of the first `name` header in a raw request head (the name in lower case).
std::optional<std::string> header_value(const std::string& head, std::string_view name) {
    size_t start = head.find("\r\n");
    for (size_t end;
         start != std::string::npos && (end = head.find("\r\n", start + 2)) != std::string::npos;
         start = end) {
        const std::string line = head.substr(start + 2, end - start - 2);
        const auto colon = line.find(':');
        std::string key = line.substr(0, colon);
        std::transform(key.begin(), key.end(), key.begin(), ::tolower);
        if (colon != std::string::npos && key == name)
            return line.substr(line.find_first_not_of(' ', colon + 1));
    }
    return std::nullopt;
}

// Every request of a redirect chain, across two hosts, carries what the caller gives for its own
// address, and nothing the redirects' bodies hold reaches the sink.
TEST_F(HttpFetch, EachRequestCarriesTheHeadersGivenForItsAddress) {
    std::string other_url;
    RawHttpServer other([&](const std::string&) {
        return reply("HTTP/1.1 303 See Other",
                     "Location: " + other_url + "\r\nContent-Length: 9\r\n", "elsewhere");
    });
    RawHttpServer server([&](const std::string& head) {
        if (RawHttpServer::path_of(head) == "/start")
            return reply("HTTP/1.1 302 Found",
                         "Location: " + other.url("/middle") + "\r\nContent-Length: 8\r\n",
                         "redirect");
        if (RawHttpServer::path_of(head) == "/relative")
            return reply("HTTP/1.1 307 Temporary Redirect",
                         "Location: file.bin\r\nContent-Length: 0\r\n", "");
        return reply("HTTP/1.1 200 OK", "Content-Length: 4\r\n", "file");
    });
    other_url = server.url("/relative");

    std::vector<std::string> asked;
    const RequestHeadersFor headers_for = [&](const std::string& url) -> Result<RequestHeaders> {
        asked.push_back(url);
        // No cookie for the middle stop: no Cookie header at all.
        if (url.find("/middle") != std::string::npos) return RequestHeaders{"", "from-page"};
        return RequestHeaders{"for=" + url.substr(url.rfind('/') + 1), std::nullopt};
    };
    RecordingSink sink;
    const Status status = fetch_to_sink(server.url("/start"), sink, headers_for);
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(sink.begins, std::vector<int>{200});
    EXPECT_EQ(sink.body, "file");
    EXPECT_EQ(asked, (std::vector<std::string>{server.url("/start"), other.url("/middle"),
                                               server.url("/relative"), server.url("/file.bin")}));

    const auto heads = server.request_heads();
    ASSERT_EQ(heads.size(), 3u);
    const auto middle = other.request_heads();
    ASSERT_EQ(middle.size(), 1u);
    struct Sent {
        std::string head;
        std::optional<std::string> cookie;
        std::optional<std::string> referer;
    };
    const Sent sent[] = {
        {heads[0], "for=start", std::nullopt},
        {middle[0], std::nullopt, "from-page"},
        {heads[1], "for=relative", std::nullopt},
        {heads[2], "for=file.bin", std::nullopt},
    };
    for (const Sent& request : sent) {
        SCOPED_TRACE(request.head);
        EXPECT_EQ(header_value(request.head, "cookie"), request.cookie);
        EXPECT_EQ(header_value(request.head, "referer"), request.referer);
        EXPECT_EQ(header_value(request.head, "accept"), "*/*");
    }
}

// The address the headers are asked for is the one the request goes to, whoever wrote it: the
// caller or a redirect. Forms that URL readers take for different hosts never get that far.
TEST_F(HttpFetch, ConnectsWhereTheAddressTheHeadersWereChosenForPoints) {
    struct Arrived {
        std::string host;  // the server's
        std::string target;
    };
    std::vector<Arrived> arrived;
    std::mutex arrived_mutex;
    const auto recording = [&](std::string name) {
        auto server = std::make_unique<httplib::Server>();
        server->set_pre_routing_handler(
            [&, name](const httplib::Request& request, httplib::Response& response) {
                {
                    const std::lock_guard lock(arrived_mutex);
                    arrived.push_back({name, request.target});
                }
                if (request.path.starts_with("/to/")) {
                    response.set_redirect(request.get_param_value("location"));
                } else {
                    response.set_content("body", "text/plain");
                }
                return httplib::Server::HandlerResponse::Handled;
            });
        return server;
    };
    LibServer one(recording("one"), "127.0.0.1");
    LibServer two(recording("two"), "127.0.0.2");
    one.start();
    two.start();
    const auto ports = [&](std::string text) {
        for (const auto& [name, port] : {std::pair{"{1}", one.port()}, {"{2}", two.port()}})
            for (auto at = text.find(name); at != std::string::npos; at = text.find(name))
                text.replace(at, 3, std::to_string(port));
        return text;
    };

    struct Case {
        std::string address;
        std::string asked;  // the address the headers are asked for; empty: refused
        Arrived arrived = {};
    };
    const Case cases[] = {
        // libcurl alone reads these as host two.
        {"http://127.0.0.1:{1}\\@127.0.0.2:{2}/a", ""},
        {"http://127.0.0.1:{1}@127.0.0.2:{2}/a", ""},
        {"http:///127.0.0.2:{2}/a", ""},
        {"http://127.0.0.%32:{2}/a", ""},
        {"http://127.0.0.1:{1}/a\tb", ""},
        // Read alike once normalised, and sent normalised.
        {"http://2130706434:{2}/b", "http://127.0.0.2:{2}/b", {"two", "/b"}},
        {"http://0x7f.1:{1}/c d/%2e%2e/e", "http://127.0.0.1:{1}/e", {"one", "/e"}},
        {"http://127.0.0.1:{1}?@127.0.0.2:{2}/",
         "http://127.0.0.1:{1}/?@127.0.0.2:{2}/",
         {"one", "/?@127.0.0.2:{2}/"}},
        {"http://127.0.0.1:{1}/f?", "http://127.0.0.1:{1}/f?", {"one", "/f?"}},
    };
    for (const Case& c : cases) {
        const std::string address = ports(c.address);
        // Asked for directly, and named by a redirect's Location.
        for (const bool redirected : {false, true}) {
            SCOPED_TRACE(address + (redirected ? " (redirect)" : ""));
            {
                const std::lock_guard lock(arrived_mutex);
                arrived.clear();
            }
            const std::string start =
                redirected
                    ? one.url("/to/x?location=" + httplib::detail::encode_query_param(address))
                    : address;
            std::vector<std::string> asked;
            const RequestHeadersFor headers_for =
                [&](const std::string& url) -> Result<RequestHeaders> {
                asked.push_back(url);
                return RequestHeaders{};
            };
            RecordingSink sink;
            const Status status = fetch_to_sink(start, sink, headers_for);
            std::vector<std::string> expected_asked;
            std::vector<std::pair<std::string, std::string>> expected_arrived;
            if (redirected) {
                expected_asked.push_back(start);
                expected_arrived.emplace_back("one", start.substr(one.url("").size()));
            }
            if (!c.asked.empty()) {
                expected_asked.push_back(ports(c.asked));
                expected_arrived.emplace_back(c.arrived.host, ports(c.arrived.target));
            }
            EXPECT_EQ(status.ok(), !c.asked.empty()) << (status ? "" : status.error());
            EXPECT_EQ(asked, expected_asked);
            std::vector<std::pair<std::string, std::string>> got;
            {
                const std::lock_guard lock(arrived_mutex);
                for (const Arrived& each : arrived) got.emplace_back(each.host, each.target);
            }
            EXPECT_EQ(got, expected_arrived);
        }
    }
}

TEST_F(HttpFetch, HeadersThatCannotBeHadStopTheFetchBeforeThatRequest) {
    RawHttpServer server([&](const std::string& head) {
        if (RawHttpServer::path_of(head) == "/start")
            return reply("HTTP/1.1 301 Moved Permanently",
                         "Location: /next\r\nContent-Length: 0\r\n", "");
        return reply("HTTP/1.1 200 OK", "Content-Length: 4\r\n", "file");
    });
    const RequestHeadersFor headers_for = [&](const std::string& url) -> Result<RequestHeaders> {
        if (url.ends_with("/next")) return fail("the cookies could not be read");
        return RequestHeaders{};
    };
    RecordingSink sink;
    const Status status = fetch_to_sink(server.url("/start"), sink, headers_for);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "the cookies could not be read");
    EXPECT_TRUE(sink.begins.empty());
    EXPECT_EQ(server.request_heads().size(), 1u) << "the request it could not dress is not sent";
}

TEST_F(HttpFetch, StatusBelow400IsKeptWhateverItIs) {
    struct Case {
        std::string name;
        RawHttpServer::Reply reply;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"no content", reply("HTTP/1.1 204 No Content", "", ""), 204, ""},
        {"highest kept status", reply("HTTP/1.1 399 Odd", "Content-Length: 2\r\n", "ok"), 399,
         "ok"},
        {"redirect without a target",
         reply("HTTP/1.1 300 Multiple Choices", "Content-Length: 5\r\n", "pick!"), 300, "pick!"},
        {"body ended by closing", reply("HTTP/1.0 200 OK", "", "until the end"), 200,
         "until the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server([&](const std::string&) { return c.reply; });
        RecordingSink sink;
        const Status status = fetch_to_sink(server.url("/"), sink);
        ASSERT_TRUE(status.ok()) << status.error();
        EXPECT_EQ(sink.begins, std::vector<int>{c.status});
        EXPECT_EQ(sink.body, c.body);
    }
}

TEST_F(HttpFetch, StatusOf400OrMoreFailsBeforeTheSinkBegins) {
    const std::string page(200'000, 'x');
    struct Case {
        std::string status_line;
        std::string body;
        std::string error;
    };
    const Case cases[] = {
        {"HTTP/1.1 404 Not Found", "<html>missing</html>", "HTTP Error: 404 Not Found"},
        {"HTTP/1.1 404 Not Found", "", "HTTP Error: 404 Not Found"},
        {"HTTP/1.1 500 Internal Server Error", page, "HTTP Error: 500 Internal Server Error"},
        {"HTTP/1.1 400 Bad Request", "no", "HTTP Error: 400 Bad Request"},
        // The server's own words are kept...
        {"HTTP/1.1 410 Gone Fishing", "", "HTTP Error: 410 Gone Fishing"},
        // ...and the standard ones stand in when it sends none or unreadable ones.
        {"HTTP/1.1 404 ", "", "HTTP Error: 404 Not Found"},
        {"HTTP/1.1 403", "", "HTTP Error: 403 Forbidden"},
        {"HTTP/1.1 503 Service \xff\xfe", "", "HTTP Error: 503 Service Unavailable"},
        {"HTTP/1.1 599 ", "", "HTTP Error: 599"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status_line);
        RawHttpServer server([&](const std::string&) {
            return reply(c.status_line, "Content-Length: " + std::to_string(c.body.size()) + "\r\n",
                         c.body);
        });
        RecordingSink sink;
        const Status status = fetch_to_sink(server.url("/"), sink);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), c.error);
        EXPECT_TRUE(sink.begins.empty());
        EXPECT_EQ(sink.writes, 0u);
    }
}

TEST_F(HttpFetch, FollowsAtMostTenRedirects) {
    LibServer server;
    server.routes().Get(
        R"(/hop/(\d+)/(\w+))", [](const httplib::Request& request, httplib::Response& response) {
            const int left = std::stoi(request.matches[1]);
            const std::string end = request.matches[2];
            if (left > 0) {
                response.set_redirect("/hop/" + std::to_string(left - 1) + "/" + end);
            } else if (end == "found") {
                response.set_content("arrived", "text/plain");
            } else {
                response.status = 404;
                response.set_content("nothing here", "text/plain");
            }
        });
    server.start();

    {
        RecordingSink sink;
        const Status status = fetch_to_sink(server.url("/hop/10/found"), sink);
        ASSERT_TRUE(status.ok()) << status.error();
        EXPECT_EQ(sink.begins, std::vector<int>{200});  // the final response's, not a redirect's
        EXPECT_EQ(sink.body, "arrived");
    }
    {
        RecordingSink sink;
        const Status status = fetch_to_sink(server.url("/hop/11/found"), sink);
        EXPECT_TRUE(IsNetworkError(status, "redirects"));
        EXPECT_TRUE(sink.begins.empty());
    }
    {
        RecordingSink sink;
        const Status status = fetch_to_sink(server.url("/hop/3/missing"), sink);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), "HTTP Error: 404 Not Found");
        EXPECT_TRUE(sink.begins.empty());
    }
}

TEST_F(HttpFetch, FetchesOnlyHttpAndHttps) {
    char secret_path[] = "/tmp/http_fetch_secret_XXXXXX";
    const int secret = mkstemp(secret_path);
    ASSERT_GE(secret, 0);
    ASSERT_EQ(write(secret, "secret", 6), 6);
    close(secret);
    const std::string local_file = std::string("file://") + secret_path;

    const std::vector<std::string> targets = {local_file, "ftp://127.0.0.1/x",
                                              "gopher://127.0.0.1/x", "dict://127.0.0.1/x"};
    LibServer server;
    server.routes().Get(R"(/to/(\d+))",
                        [&](const httplib::Request& request, httplib::Response& response) {
                            response.set_redirect(targets.at(std::stoul(request.matches[1])));
                        });
    server.start();

    for (size_t i = 0; i < targets.size(); ++i) {
        const std::string& target = targets[i];
        SCOPED_TRACE(target);
        // Asked for directly, and reached through a redirect.
        for (const std::string& url : {target, server.url("/to/" + std::to_string(i))}) {
            SCOPED_TRACE(url);
            RecordingSink sink;
            const Status status = fetch_to_sink(url, sink);
            EXPECT_TRUE(IsNetworkError(status, "Unsupported protocol"));
            EXPECT_TRUE(sink.begins.empty());
            EXPECT_EQ(sink.body, "");
        }
    }
    RecordingSink sink;
    const Status status = fetch_to_sink("mailto:someone@example.org", sink);
    EXPECT_TRUE(IsNetworkError(status));
    unlink(secret_path);
}

TEST_F(HttpFetch, UrlThatIsNotAbsoluteFailsInTheParsersWords) {
    const std::pair<std::string, std::string> cases[] = {
        {"foo/bar", "invalid URL: relative URL without a base"},
        {"/downloads/a.zip", "invalid URL: relative URL without a base"},
        {"//127.0.0.1/a.zip", "invalid URL: relative URL without a base"},
        {"", "invalid URL: relative URL without a base"},
        {"http://", ""},
        {"http://exa mple.org/", ""},
        {"http://127.0.0.1:99999/", ""},
        {std::string("http://127.0.0.1/a\0b", 20), ""},
    };
    for (const auto& [url, error] : cases) {
        SCOPED_TRACE(url);
        RecordingSink sink;
        const Status status = fetch_to_sink(url, sink);
        ASSERT_FALSE(status.ok());
        if (!error.empty()) {
            EXPECT_EQ(status.error(), error);
        }
        EXPECT_TRUE(status.error().starts_with("invalid URL: ")) << status.error();
        EXPECT_GT(status.error().size(), std::string("invalid URL: ").size());
        EXPECT_TRUE(sink.begins.empty());
    }
}

TEST_F(HttpFetch, NothingListeningIsANetworkError) {
    // A bound socket that never listens: connections to it are refused, and no one else can
    // take its port meanwhile.
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);

    RecordingSink sink;
    const Status status =
        fetch_to_sink("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x", sink);
    close(holder);
    EXPECT_TRUE(IsNetworkError(status, "Couldn't connect to server"));
    EXPECT_TRUE(sink.begins.empty());
}

TEST_F(HttpFetch, BodyCutShortIsANetworkError) {
    const std::pair<std::string, RawHttpServer::Reply> cases[] = {
        {"closed before Content-Length was reached",
         reply("HTTP/1.1 200 OK", "Content-Length: 100\r\n", "only ten..")},
        {"closed before the last chunk",
         reply("HTTP/1.1 200 OK", "Transfer-Encoding: chunked\r\n", "5\r\nhello\r\n")},
        {"reset mid-body", reply("HTTP/1.1 200 OK", "Content-Length: 100\r\n", "only ten..", true)},
    };
    for (const auto& [name, cut_reply] : cases) {
        SCOPED_TRACE(name);
        RawHttpServer server([&](const std::string&) { return cut_reply; });
        RecordingSink sink;
        const Status status = fetch_to_sink(server.url("/"), sink);
        EXPECT_TRUE(IsNetworkError(status));
    }
}

TEST_F(HttpFetch, SinkFailureStopsTheTransferWithItsOwnText) {
    constexpr size_t kSize = 8 * 1024 * 1024;
    const std::string body = pattern(kSize);
    LibServer server;
    server.routes().Get("/large", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, "application/octet-stream");
    });
    server.start();

    {
        RecordingSink sink;
        sink.fail_on_write = 2;
        sink.write_failure = "No space left on device (os error 28)";
        const Status status = fetch_to_sink(server.url("/large"), sink);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), "No space left on device (os error 28)");
        EXPECT_EQ(sink.writes, 2u);  // nothing more after the failure
    }
    {
        RecordingSink sink;
        sink.fail_begin = "Permission denied (os error 13)";
        const Status status = fetch_to_sink(server.url("/large"), sink);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), "Permission denied (os error 13)");
        EXPECT_EQ(sink.writes, 0u);
    }
}

TEST_F(HttpFetch, UntrustedCertificateIsANetworkError) {
    const std::string pem =
        std::string(HALVIK_SOURCE_DIR) + "/tests/unit/http_fetch_self_signed.pem";
    LibServer server(std::make_unique<httplib::SSLServer>(pem.c_str(), pem.c_str()));
    server.routes().Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("should not be read", "text/plain");
    });
    server.start();

    RecordingSink sink;
    const Status status = fetch_to_sink(server.url("/", "https"), sink);
    EXPECT_TRUE(IsNetworkError(status, "certificate"));
    EXPECT_TRUE(sink.begins.empty());
}

TEST_F(HttpFetch, ManyThreadsFetchAtOnce) {
    constexpr int kThreads = 20;
    constexpr size_t kSize = 256 * 1024;
    LibServer server;
    server.routes().Get(R"(/blob/(\d+))",
                        [&](const httplib::Request& request, httplib::Response& response) {
                            response.set_content(pattern(kSize, std::stoi(request.matches[1])),
                                                 "application/octet-stream");
                        });
    server.start();

    std::vector<RecordingSink> sinks(kThreads);
    std::vector<Status> results(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                results[i] = fetch_to_sink(server.url("/blob/" + std::to_string(i)), sinks[i]);
            });
    }
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(results[i].ok()) << results[i].error();
        EXPECT_TRUE(sinks[i].body == pattern(kSize, i));
    }
}

}  // namespace
}  // namespace halvik
