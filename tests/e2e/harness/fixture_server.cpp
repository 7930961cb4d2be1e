/*
 * Runs an HTTP server that answers from a table of pages the test fills, and keeps what it was
 * asked so the test can wait for it. The serve calls turn their arguments into a Page stored under
 * its path; a GET looks the path up and builds the response from that Page. Handlers add requests
 * and reports while the test reads them, so both sides share one mutex, and a condition variable
 * wakes the waiting calls. Handlers are registered and the port is bound before listening starts,
 * and listening stops before the shared state is freed.
 */
#include "harness/fixture_server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "harness/documents.h"
#include "harness/http_listener.h"

namespace halvik::e2e {

namespace {

bool same_name(std::string_view a, std::string_view b) {
    // The four-iterator form makes names of different lengths unequal. The cast keeps tolower()
    // off negative values, for which its behaviour is undefined.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// What one path answers with. The fields that are set pick the response in serve_page(): unmet
// cookies come first, then a location, then a declared length, and otherwise the plain body with
// its status.
struct Page {
    std::string body;
    std::string content_type;
    int status = 200;
    std::string location;                                      // for redirects
    std::optional<std::size_t> declared_length;                // for bodies cut off in transit
    std::vector<std::pair<std::string, std::string>> headers;  // sent as they are
    std::vector<std::string> required_cookies;                 // "name=value", else 403
};

// The "name=value" pairs of a Cookie header value, sorted.
std::vector<std::string> cookie_pairs(std::string_view header) {
    std::vector<std::string> pairs;
    // Takes one piece off the front per pass: "b=2; a=1" yields "b=2", then "a=1" with its leading
    // space trimmed, and the sort puts a=1 first. Without a semicolon the whole rest is the last
    // piece.
    while (!header.empty()) {
        const auto end = header.find(';');
        std::string_view pair = header.substr(0, end);
        header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
        while (pair.starts_with(' ')) pair.remove_prefix(1);
        while (pair.ends_with(' ')) pair.remove_suffix(1);
        // Two semicolons in a row, or blanks after the last one, leave an empty piece that is not
        // a pair.
        if (!pair.empty()) pairs.emplace_back(pair);
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) return value;
    }
    return std::nullopt;
}

std::vector<std::string> RecordedRequest::cookies() const {
    const auto value = header("Cookie");
    return value ? cookie_pairs(*value) : std::vector<std::string>{};
}

// Lives on the heap behind state_, so the plain pointer the handlers capture stays valid for as
// long as the server runs.
struct FixtureServer::State {
    httplib::Server server;
    std::string host;
    int port = 0;
    std::thread thread;

    // Guards pages, requests and reports. The host and port need no lock: they are set before
    // listening starts and stay as they are.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    // Keyed by the path without its query, so /a?x=1 and /a?x=2 get the same page.
    std::map<std::string, Page, std::less<>> pages;
    std::vector<RecordedRequest> requests;
    // A multimap keeps a second report of the same name beside the first instead of dropping it.
    // std::less<> allows lookup by string_view without building a string.
    std::multimap<std::string, nlohmann::json, std::less<>> reports;

    void record(const httplib::Request& request) {
        // The copy is made before locking, so the mutex is held just for the push.
        RecordedRequest recorded{request.method, request.path, request.target, {}, request.body};
        for (const auto& [key, value] : request.headers) recorded.headers.emplace_back(key, value);
        {
            std::lock_guard lock(mutex);
            requests.push_back(std::move(recorded));
        }
        // Notified after the lock is released, so a woken waiter does not block on a mutex still
        // held here.
        changed.notify_all();
    }

    void store_report(const httplib::Request& request, httplib::Response& response) {
        // With exceptions off, malformed JSON gives a discarded value, which is not an object and
        // so also ends in the 400 below.
        auto report = nlohmann::json::parse(request.body, nullptr, /*allow_exceptions=*/false);
        if (!report.is_object() || !report.contains("name") || !report["name"].is_string()) {
            response.status = 400;
            return;
        }
        {
            std::lock_guard lock(mutex);
            // std::move is just a cast here: the name has been copied into its own string before
            // emplace() moves the report into the entry.
            reports.emplace(report["name"].get<std::string>(), std::move(report));
        }
        changed.notify_all();
        response.status = 204;
    }

    void add_page(std::string path, Page page) {
        std::lock_guard lock(mutex);
        // A path served twice answers with the later page, so a test can change a page while the
        // server runs.
        pages.insert_or_assign(std::move(path), std::move(page));
    }

    void serve_page(const httplib::Request& request, httplib::Response& response) {
        // Held until the response is set up: `found` refers into the map, and add_page() may
        // replace that entry from the test's side.
        std::lock_guard lock(mutex);
        auto page = pages.find(request.path);
        if (page == pages.end()) {
            response.status = 404;
            return;
        }
        const Page& found = page->second;
        // Keeps a browser from answering a repeat visit out of its cache, which would leave no
        // request to record.
        response.set_header("Cache-Control", "no-store");
        if (!found.required_cookies.empty()) {
            const auto sent = cookie_pairs(request.get_header_value("Cookie"));
            for (const auto& cookie : found.required_cookies) {
                // Whole pairs are compared, so a required "sid=1" is not met by "sid=12".
                if (std::find(sent.begin(), sent.end(), cookie) == sent.end()) {
                    response.status = 403;
                    response.set_content("<!DOCTYPE html><title>Sign in</title><p>Sign in first.",
                                         "text/html; charset=utf-8");
                    return;
                }
            }
        }
        // set_header() adds rather than replaces, so a name listed twice, such as Set-Cookie, is
        // sent twice.
        for (const auto& [name, value] : found.headers) response.set_header(name.c_str(), value);
        if (!found.location.empty()) {
            response.status = found.status;
            response.set_header("Location", found.location);
            return;
        }
        // The provider runs after this method has returned and unlocked, so it owns a copy of the
        // body instead of referring to the page.
        if (found.declared_length) {
            // Returning false once `sent` is out makes the server drop the connection.
            response.set_content_provider(
                *found.declared_length, found.content_type.c_str(),
                [sent = found.body](std::size_t offset, std::size_t length,
                                    httplib::DataSink& sink) {
                    // With 100 bytes declared and 40 given, the call at offset 0 writes 40, and
                    // the one at offset 40 finds nothing left and returns false.
                    if (offset >= sent.size()) return false;
                    sink.write(sent.data() + offset, std::min(length, sent.size() - offset));
                    return true;
                });
            return;
        }
        response.status = found.status;
        response.set_content(found.body, found.content_type.c_str());
    }
};

FixtureServer::FixtureServer(std::string_view host, int port) : state_(std::make_unique<State>()) {
    state_->host = host;
    auto& server = state_->server;
    State* state = state_.get();
    // Recorded before routing, so a page's own request is on record before the page can run.
    server.set_pre_routing_handler([state](const httplib::Request& request, httplib::Response&) {
        state->record(request);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Reports may come from a frame of another origin.
    server.set_default_headers({{"Access-Control-Allow-Origin", "*"}});
    // A browser asks with an OPTIONS preflight before it POSTs JSON to another origin; without
    // these headers it would not send the report.
    server.Options(".*", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Access-Control-Allow-Methods", "GET, POST");
        response.set_header("Access-Control-Allow-Headers", "Content-Type");
        response.status = 204;
    });
    server.Post("/report", [state](const httplib::Request& request, httplib::Response& response) {
        state->store_report(request, response);
    });
    server.Get(".*", [state](const httplib::Request& request, httplib::Response& response) {
        state->serve_page(request, response);
    });

    if (port == 0)
        state_->port = server.bind_to_any_port(state_->host);
    else if (server.bind_to_port(state_->host, port))
        state_->port = port;
    // Covers both ways of failing: bind_to_any_port() returns -1, and a fixed port that is refused
    // leaves the initial 0.
    if (state_->port <= 0)
        throw std::runtime_error("fixture server cannot bind to " + state_->host);
    state_->thread = start_listening(state_->server);
}

FixtureServer::~FixtureServer() {
    // Has to happen before the members are destroyed, because the handlers reach State through a
    // plain pointer.
    stop_listening(state_->server, state_->thread);
}

int FixtureServer::port() const {
    return state_->port;
}

std::string FixtureServer::origin() const {
    return "http://" + state_->host + ":" + std::to_string(state_->port);
}

std::string FixtureServer::url(std::string_view path) const {
    return origin() + std::string(path);
}

void FixtureServer::serve(std::string path, std::string body, std::string content_type) {
    Page page;
    page.body = std::move(body);
    page.content_type = std::move(content_type);
    state_->add_page(std::move(path), std::move(page));
}

void FixtureServer::serve_attachment(std::string path, std::string filename, std::string body,
                                     std::optional<std::size_t> declared_length) {
    Page page;
    page.body = std::move(body);
    page.content_type = "application/x-halvik-test";
    page.declared_length = declared_length;
    page.headers.emplace_back(
        "Content-Disposition",
        filename.empty() ? std::string("attachment") : "attachment; filename=\"" + filename + "\"");
    state_->add_page(std::move(path), std::move(page));
}

void FixtureServer::serve_with_headers(std::string path, std::string body, std::string content_type,
                                       std::vector<std::pair<std::string, std::string>> headers) {
    Page page;
    page.body = std::move(body);
    page.content_type = std::move(content_type);
    page.headers = std::move(headers);
    state_->add_page(std::move(path), std::move(page));
}

void FixtureServer::serve_signed_in(std::string path, std::string body,
                                    std::vector<std::string> cookies) {
    Page page;
    page.body = std::move(body);
    page.content_type = "application/octet-stream";
    page.required_cookies = std::move(cookies);
    state_->add_page(std::move(path), std::move(page));
}

void FixtureServer::serve_error(std::string path, int status, std::string body) {
    Page page;
    page.body = std::move(body);
    page.content_type = "text/html; charset=utf-8";
    page.status = status;
    state_->add_page(std::move(path), std::move(page));
}

void FixtureServer::serve_redirect(std::string path, std::string location, int status) {
    Page page;
    page.content_type = "text/plain";
    page.status = status;
    page.location = std::move(location);
    state_->add_page(std::move(path), std::move(page));
}

void FixtureServer::serve_truncated(std::string path, std::size_t declared_length,
                                    std::string sent) {
    Page page;
    page.body = std::move(sent);
    page.content_type = "application/octet-stream";
    page.declared_length = declared_length;
    state_->add_page(std::move(path), std::move(page));
}

std::vector<RecordedRequest> FixtureServer::requests() const {
    // The caller gets a copy, which it can look through without the lock while new requests
    // arrive.
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::optional<RecordedRequest> FixtureServer::wait_for_request(
    std::string_view path, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    std::optional<RecordedRequest> found;
    // The condition is tested before the first wait, so a request recorded earlier is found at
    // once. The scan starts at the oldest, so the earliest match wins; after a timeout `found` is
    // still empty.
    state_->changed.wait_for(lock, timeout, [&] {
        for (const auto& request : state_->requests) {
            // Compared without the query: waiting for "/a" also accepts a request for "/a?x=1".
            if (request.path == path) {
                found = request;
                return true;
            }
        }
        return false;
    });
    return found;
}

std::optional<nlohmann::json> FixtureServer::wait_for_report(
    std::string_view name, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    std::optional<nlohmann::json> found;
    state_->changed.wait_for(lock, timeout, [&] {
        if (auto report = state_->reports.find(name); report != state_->reports.end()) {
            // Copied and left in the map, so waiting for the same name again succeeds at once.
            found = report->second;
            return true;
        }
        return false;
    });
    return found;
}

}  // namespace halvik::e2e
