// A web server on 127.0.0.1 for the pages a test opens. It records every request with its
// headers, and pages report what they observed by POSTing JSON with a "name" to /report.
// Two servers are two origins (the port differs), which is how tests get a cross-origin frame.
// A server on another loopback address (127.0.0.2, 127.0.0.3) stands for another host.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness/documents.h"

namespace halvik::e2e {

struct RecordedRequest {
    std::string method;
    std::string path;    // without the query
    std::string target;  // as sent: path and query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first value of a header (names compare case-insensitively), or nullopt.
    std::optional<std::string> header(std::string_view name) const;
    // The "name=value" pairs of the Cookie header, sorted; empty without one.
    std::vector<std::string> cookies() const;
};

class FixtureServer {
  public:
    // Listens on `port` of `host` (an IPv4 loopback address) at once, an ephemeral port for 0
    // (`port`: a site that comes up where nothing answered before); throws when it cannot bind.
    explicit FixtureServer(std::string_view host = kLoopbackHost, int port = 0);
    explicit FixtureServer(int port) : FixtureServer(kLoopbackHost, port) {}
    ~FixtureServer();
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    int port() const;
    std::string origin() const;                    // "http://HOST:PORT"
    std::string url(std::string_view path) const;  // origin() + path

    // Serves `body` at `path` (GET) from now on.
    void serve(std::string path, std::string body,
               std::string content_type = "text/html; charset=utf-8");
    // Answers GET `path` with `body` as an attachment named `filename` (a type no web view
    // shows), or without a name when `filename` is empty; with `declared_length`, the body is cut
    // off in transit as with serve_truncated.
    void serve_attachment(std::string path, std::string filename, std::string body,
                          std::optional<std::size_t> declared_length = std::nullopt);
    // Serves `body` at `path` (GET) with these response headers as well (Set-Cookie, say).
    void serve_with_headers(std::string path, std::string body, std::string content_type,
                            std::vector<std::pair<std::string, std::string>> headers);
    // Serves `body` at `path` (GET) only to requests whose Cookie header holds every one of
    // `cookies` ("name=value"); others get 403 with a sign-in page.
    void serve_signed_in(std::string path, std::string body, std::vector<std::string> cookies);
    // Answers GET `path` with `status` (an error) and `body` as an HTML page.
    void serve_error(std::string path, int status, std::string body);
    // Answers GET `path` with `status` (a 3xx) and a Location header holding `location`.
    void serve_redirect(std::string path, std::string location, int status = 302);
    // Answers GET `path` with a Content-Length of `declared_length`, sends only `sent` (which must
    // be shorter) and then closes the connection: a body cut off in transit.
    void serve_truncated(std::string path, std::size_t declared_length, std::string sent);

    std::vector<RecordedRequest> requests() const;
    std::optional<RecordedRequest> wait_for_request(std::string_view path,
                                                    std::chrono::milliseconds timeout) const;
    // The first report POSTed under `name`.
    std::optional<nlohmann::json> wait_for_report(std::string_view name,
                                                  std::chrono::milliseconds timeout) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace halvik::e2e
