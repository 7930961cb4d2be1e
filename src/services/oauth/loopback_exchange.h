// The fixed exchange of the sign-in listener with a browser, as plain functions of bytes: what a
// connection's first read means and what is answered.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.h"

namespace halvik::oauth {

inline constexpr std::size_t kReceiveBufferSize = 4048;
// How long one connection may take to deliver its request and take its answer, counted from its
// acceptance. Connections are served one at a time, so without a bound a client that connects
// and sends nothing (or reads nothing) would keep every later one, the browser's callback
// among them, waiting for as long as it liked. A browser on the same machine needs a fraction of
// this; one that opens a connection ahead of need and leaves it idle costs this once.
inline constexpr std::chrono::milliseconds kConnectionDeadline = std::chrono::seconds(5);
inline constexpr std::size_t kMaxHeaderLines = 16;
inline constexpr std::string_view kStopMarker{"\x01\x03\x03\x07", 4};
inline constexpr std::string_view kCallbackPath = "/cb";
inline constexpr std::string_view kStopPath = "/exit";

struct RequestHead {
    std::string_view method;
    std::string_view target;
    std::vector<std::pair<std::string_view, std::string_view>> headers;  // raw bytes, in order
};

// An HTTP/1.x request head that ends within `bytes`, with at most `max_headers` header lines.
// Lines end in CRLF or LF; header values are trimmed of surrounding blanks.
std::optional<RequestHead> parse_request_head(std::string_view bytes,
                                              std::size_t max_headers = kMaxHeaderLines);

std::string callback_script(bool localhost, std::uint16_t port);

// The page the browser gets; `log` receives the warning when `response` has neither a head nor
// a body element.
std::string answer_page(const std::string& script, const std::optional<std::string>& response,
                        const std::function<void(std::string_view)>& log);

// "HTTP/1.1 200 OK", Content-Length only, then the page.
std::string answer_message(std::string_view page);

struct ConnectionOutcome {
    enum class Kind { KeepListening, Stop, Callback } kind;
    std::optional<std::string> answer;  // keep_listening: bytes to write, if any
    std::string url;                    // callback
};

// Decides what one connection's first read (`received`, the bytes actually read) means for the
// listener on `port`.
ConnectionOutcome serve_request(std::string_view received, std::uint16_t port,
                                const std::optional<std::string>& response,
                                const std::function<void(std::string_view)>& log);

}  // namespace halvik::oauth
