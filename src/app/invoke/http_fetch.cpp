#include "app/invoke/http_fetch.h"

#include <curl/curl.h>
#include <csignal>

#include <algorithm>
#include <array>
#include <climits>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "app/invoke/curl_address.h"
#include "util/web/request_address.h"

namespace halvik {
namespace {

struct CurlEasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlSlistCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistCleanup>;

constexpr long kMaxRedirects = 10;
constexpr char kBadRedirect[] = "Network Error: the redirect goes to no valid URL: ";
// libcurl's own default is 16 KiB; larger reads cut the per-chunk overhead on fast links.
constexpr long kReceiveBufferBytes = 128L * 1024;
// A connect timeout of 0 means libcurl's built-in 300 s, not "none": the longest value it
// accepts (about 24 days) stands for no limit.
constexpr long kNoConnectLimitSeconds = INT_MAX / 1000;

// Transfers run with CURLOPT_NOSIGNAL on many threads at once, so libcurl does not shield them
// from SIGPIPE, and a TLS write to a connection the server dropped would end the process.
// Ignoring it keeps such a write an ordinary error; a handler someone installed is kept.
void ignore_sigpipe_unless_handled() {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) != 0) return;
    if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL)
        signal(SIGPIPE, SIG_IGN);
}

Status ensure_curl_ready() {
    static std::once_flag once;
    static CURLcode init_result = CURLE_OK;
    std::call_once(once, [] {
        init_result = curl_global_init(CURL_GLOBAL_DEFAULT);
        ignore_sigpipe_unless_handled();
    });
    if (init_result != CURLE_OK)
        return fail(std::string("Network Error: ") + curl_easy_strerror(init_result));
    return {};
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view kBlank = " \t\r\n";
    const auto first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

bool is_ascii_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// The scheme of `url` (lower-cased) when it starts with one: ALPHA *(ALPHA / DIGIT / + - .) ":"
std::optional<std::string> leading_scheme(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == 0 || colon == std::string_view::npos || !is_ascii_alpha(url[0])) return {};
    std::string scheme;
    for (const char c : url.substr(0, colon)) {
        if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return {};
        scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return scheme;
}

std::string unsupported_scheme(const std::string& scheme) {
    return "Network Error: Unsupported protocol: the scheme \"" + scheme +
           "\" is neither http nor https";
}

// The first request's address. A URL that is not even absolute, or that is written in a form
// URL readers disagree on, is a fault of the argument, told in the parser's words; a well-formed
// URL of another scheme is a fetch that could not be made, like a redirect to one.
Result<Url> first_address(const std::string& url) {
    if (const auto scheme = leading_scheme(url); scheme && *scheme != "http" && *scheme != "https")
        return fail(unsupported_scheme(*scheme));
    auto address = request_address(url);
    if (!address) return fail("invalid URL: " + address.error());
    return address;
}

// Where a redirect from `from` goes; its faults are the server's, not the caller's.
Result<Url> next_address(const Url& from, const std::string& location) {
    if (const auto scheme = leading_scheme(location);
        scheme && *scheme != "http" && *scheme != "https")
        return fail(unsupported_scheme(*scheme));
    auto address = redirect_address(from, location);
    if (!address) return fail(kBadRedirect + address.error());
    return address;
}

// libcurl's summary of the failure plus, when it left one, the detail it wrote for this
// transfer ("Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server").
std::string network_error(CURLcode code, const char* detail_buffer) {
    const std::string summary = curl_easy_strerror(code);
    const std::string_view detail = trim(detail_buffer);
    if (detail.empty()) return "Network Error: " + summary;
    if (detail.find(summary) != std::string_view::npos)
        return "Network Error: " + std::string(detail);
    return "Network Error: " + summary + ": " + std::string(detail);
}

// Whether a header line ("Location: /x\r\n") is the header `name` (lower case).
bool is_header_named(std::string_view line, std::string_view name) {
    if (line.size() <= name.size() || line[name.size()] != ':') return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = line[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != name[i]) return false;
    }
    return true;
}

// HTTP/2 and HTTP/3 responses carry no reason phrase, and HTTP/1 servers may send an empty one.
std::string_view standard_reason(long status) {
    static constexpr std::array<std::pair<long, std::string_view>, 39> kReasons{{
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Content Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Content"},
        {423, "Locked"},
        {424, "Failed Dependency"},
        {425, "Too Early"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected"},
        {511, "Network Authentication Required"},
    }};
    for (const auto& [code, reason] : kReasons)
        if (code == status) return reason;
    return {};
}

// The reason phrase of a status line ("HTTP/1.1 404 Not Found\r\n" -> "Not Found"), or "" when
// there is none or it holds anything but printable ASCII (it ends up in a page's text).
std::string reason_phrase(std::string_view status_line) {
    const auto version_end = status_line.find(' ');
    if (version_end == std::string_view::npos) return {};
    std::string_view rest = status_line.substr(version_end);
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    if (rest.size() < 3 || !is_ascii_digit(rest[0]) || !is_ascii_digit(rest[1]) ||
        !is_ascii_digit(rest[2]))
        return {};
    const std::string_view reason = trim(rest.substr(3));
    for (const char c : reason)
        if ((c < 0x20 || c > 0x7e) && c != '\t') return {};
    return std::string(reason);
}

std::string http_error(long status, std::string_view reason) {
    if (reason.empty()) reason = standard_reason(status);
    std::string text = "HTTP Error: " + std::to_string(status);
    if (!reason.empty()) text.append(" ").append(reason);
    return text;
}

// The state of one transfer, shared with libcurl's callbacks. Callbacks never let an exception
// out: a throwing sink becomes a failure like any other.
class Transfer {
  public:
    Transfer(CURL* easy, FetchSink& sink) : easy_(easy), sink_(sink) {}

    static size_t on_header(char* data, size_t size, size_t count, void* self) noexcept {
        auto& transfer = *static_cast<Transfer*>(self);
        const std::string_view line(data, size * count);
        // Every response passes by here (redirects, 1xx, a proxy's CONNECT answer); the last
        // status line is the one whose body follows.
        try {
            transfer.read_header(line);
        } catch (...) {
            return CURL_WRITEFUNC_ERROR;
        }
        return line.size();
    }

    static size_t on_body(char* data, size_t size, size_t count, void* self) noexcept {
        auto& transfer = *static_cast<Transfer*>(self);
        const std::string_view chunk(data, size * count);
        try {
            if (transfer.is_redirect()) return chunk.size();  // a redirect's body is not kept
            if (!transfer.begun_) {
                if (transfer.response_code() >= 400) {
                    // Not worth reading: the failure text is all that comes of it.
                    transfer.refused_status_ = true;
                    return CURL_WRITEFUNC_ERROR;
                }
                if (!transfer.begin_body()) return CURL_WRITEFUNC_ERROR;
            }
            if (chunk.empty()) return 0;
            if (Status written = transfer.sink_.write(chunk); !written) {
                transfer.sink_failure_ = written.error();
                return CURL_WRITEFUNC_ERROR;
            }
        } catch (const std::exception& error) {
            transfer.sink_failure_ = error.what();
            return CURL_WRITEFUNC_ERROR;
        } catch (...) {
            transfer.sink_failure_ = "the downloaded data could not be stored";
            return CURL_WRITEFUNC_ERROR;
        }
        return chunk.size();
    }

    // The outcome once the transfer has ended: the final status, or the Location a redirect
    // names, as the server wrote it.
    struct Outcome {
        Status status;
        std::optional<std::string> redirect;
    };

    Outcome finish(CURLcode code, const char* detail_buffer) {
        if (sink_failure_) return {fail(*sink_failure_), {}};
        if (refused_status_ || code == CURLE_OK) {
            const long status = response_code();
            if (status >= 400) return {fail(http_error(status, reason_)), {}};
        }
        if (code != CURLE_OK) return {fail(network_error(code, detail_buffer)), {}};
        if (is_redirect()) {
            if (!location_plain_)
                return {
                    fail(std::string(kBadRedirect) + "its Location is not given once as one line"),
                    {}};
            return {{}, location_};
        }
        if (!begun_) return {begin_body(), {}};  // an empty body is still a body to keep
        return {{}, {}};
    }

  private:
    void read_header(std::string_view line) {
        if (line.starts_with("HTTP/")) {
            reason_ = reason_phrase(line);
            location_.reset();
            location_plain_ = true;
            in_location_ = false;
        } else if (is_header_named(line, "location")) {
            // Two Locations that differ, or one folded over lines, leave the target to whoever
            // reads them: no target at all.
            std::string value(trim(line.substr(9)));
            if (location_ && *location_ != value) location_plain_ = false;
            location_ = std::move(value);
            in_location_ = true;
        } else if (line.starts_with(' ') || line.starts_with('\t')) {
            if (in_location_) location_plain_ = false;
        } else {
            in_location_ = false;
        }
    }

    // A redirect status with a target: the request goes on elsewhere.
    bool is_redirect() const {
        switch (response_code()) {
            case 301:
            case 302:
            case 303:
            case 307:
            case 308:
                return location_.has_value();
            default:
                return false;
        }
    }

    long response_code() const {
        long status = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        return status;
    }

    Status begin_body() {
        begun_ = true;
        Status begun = sink_.begin(static_cast<int>(response_code()));
        if (!begun) sink_failure_ = begun.error();
        return begun;
    }

    CURL* easy_;
    FetchSink& sink_;
    std::string reason_;
    std::optional<std::string> location_;  // the current response's Location
    bool location_plain_ = true;           // given once, on one line
    bool in_location_ = false;             // the last header line read was the Location
    bool begun_ = false;
    bool refused_status_ = false;
    std::optional<std::string> sink_failure_;
};

}  // namespace

namespace {

constexpr std::string_view kAccept = "Accept: */*";

// Sets every option of one request; the handle keeps its connections from one to the next.
CURLcode set_up(CURL* handle, CURLU* url, curl_slist* headers, Transfer& transfer, char* detail) {
    // Left to libcurl's defaults: no user agent, no cookie engine, proxies from the environment,
    // the system's certificate store. Verification is spelled out all the same: it must never be
    // off. Redirects are followed here, one request at a time, so each gets its own headers and
    // its target is read by the same parser as the first address; libcurl never resolves one.
    const CURLcode codes[] = {
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail),
        curl_easy_setopt(handle, CURLOPT_CURLU, url),
        curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L),
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L),
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers),
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https"),
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"),
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L),
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L),
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L),
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kNoConnectLimitSeconds),
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L),
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReceiveBufferBytes),
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Transfer::on_header),
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer),
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Transfer::on_body),
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer),
    };
    for (const CURLcode code : codes)
        if (code != CURLE_OK) return code;
    return CURLE_OK;
}

// The request's header lines: Accept, then what the caller asks for this address.
Result<CurlSlist> header_lines(const std::string& url, const RequestHeadersFor& headers_for) {
    RequestHeaders extra;
    if (headers_for) {
        auto asked = headers_for(url);
        if (!asked) return fail(asked.error());
        extra = std::move(asked).value();
    }
    std::vector<std::string> texts{std::string(kAccept)};
    if (!extra.cookie.empty()) texts.push_back("Cookie: " + extra.cookie);
    if (extra.referer) texts.push_back("Referer: " + *extra.referer);
    CurlSlist lines;
    for (const std::string& text : texts) {
        // Appending returns the list's head, or null (leaving the list as it was) without memory.
        curl_slist* head = curl_slist_append(lines.get(), text.c_str());
        if (head == nullptr) return fail("Network Error: the HTTP client could not be created");
        if (!lines) lines.reset(head);
    }
    return lines;
}

}  // namespace

Status fetch_to_sink(const std::string& url, FetchSink& sink,
                     const RequestHeadersFor& headers_for) {
    if (Status ready = ensure_curl_ready(); !ready) return ready;
    const CurlEasy easy{curl_easy_init()};
    if (!easy) return fail("Network Error: the HTTP client could not be created");

    // One parse per request decides it all: the text handed to `headers_for` (the cookies and
    // Referer) and the handle libcurl connects by are both made from it.
    Result<Url> address = first_address(url);
    for (long redirects = 0;; ++redirects) {
        if (!address) return fail(address.error());
        auto curl_url = curl_url_for(*address);
        if (!curl_url)
            return fail((redirects > 0 ? std::string(kBadRedirect) : "invalid URL: ") +
                        curl_url.error());
        auto headers = header_lines(request_text(*address), headers_for);
        if (!headers) return fail(headers.error());

        Transfer transfer(easy.get(), sink);
        char detail[CURL_ERROR_SIZE] = "";
        curl_easy_reset(easy.get());
        if (const CURLcode code =
                set_up(easy.get(), curl_url->get(), headers->get(), transfer, detail))
            return fail(network_error(code, detail));
        auto outcome = transfer.finish(curl_easy_perform(easy.get()), detail);
        if (!outcome.redirect) return std::move(outcome.status);
        if (redirects == kMaxRedirects)
            return fail(network_error(
                CURLE_TOO_MANY_REDIRECTS,
                ("Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed").c_str()));
        address = next_address(*address, *outcome.redirect);
    }
}

}  // namespace halvik
