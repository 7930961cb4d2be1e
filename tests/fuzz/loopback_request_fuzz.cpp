// What the sign-in listener does with the first read of a connection: any bytes a local client
// sends (at most one receive buffer) are a stop, a callback or an answer, never a fault. The
// answer's length header matches its body, head fields point into the bytes received, and every
// text taken from them is well-formed UTF-8.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "services/oauth/loopback_exchange.h"
#include "util/text/json_reader.h"
#include "util/text/json_writer.h"
#include "util/text/utf8.h"

namespace {

using halvik::oauth::kReceiveBufferSize;

// The JSON reader refuses ill-formed UTF-8 in a string, so a quoted text reads back whole exactly
// when it is well-formed.
bool is_utf8(std::string_view text) {
    std::string quoted;
    halvik::json::append_json_string(quoted, text);
    std::string read;
    halvik::json::Reader reader(quoted);
    return reader.read_string(read).ok() && read == text;
}

bool lies_within(std::string_view part, std::string_view whole) {
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

void check_head(std::string_view received) {
    for (const std::size_t max_headers : {std::size_t{0}, std::size_t{1}, std::size_t{16}}) {
        const auto head = halvik::oauth::parse_request_head(received, max_headers);
        if (!head) continue;
        FUZZ_CHECK(!head->method.empty() && lies_within(head->method, received));
        FUZZ_CHECK(!head->target.empty() && lies_within(head->target, received));
        FUZZ_CHECK(head->headers.size() <= max_headers);
        for (const auto& [name, value] : head->headers) {
            FUZZ_CHECK(!name.empty() && lies_within(name, received));
            FUZZ_CHECK(value.empty() || lies_within(value, received));
            FUZZ_CHECK(value.find_first_of("\r\n") == std::string_view::npos);
        }
    }
}

void check_lossy_utf8(std::string_view bytes) {
    const std::string lossy = halvik::replace_invalid_utf8(bytes);
    FUZZ_CHECK(is_utf8(lossy));
    FUZZ_CHECK(halvik::replace_invalid_utf8(lossy) == lossy);
    if (is_utf8(bytes)) FUZZ_CHECK(lossy == bytes);
}

void check_outcome(std::string_view received, std::uint16_t port,
                   const std::optional<std::string>& response) {
    using Kind = halvik::oauth::ConnectionOutcome::Kind;
    const auto outcome = halvik::oauth::serve_request(received, port, response, [](auto) {});
    switch (outcome.kind) {
        case Kind::Stop:
            break;
        case Kind::Callback:
            FUZZ_CHECK(is_utf8(outcome.url));
            break;
        case Kind::KeepListening:
            if (!outcome.answer) break;
            constexpr std::string_view kStatus = "HTTP/1.1 200 OK\r\nContent-Length: ";
            const std::string& answer = *outcome.answer;
            FUZZ_CHECK(answer.starts_with(kStatus));
            const auto body = answer.find("\r\n\r\n");
            FUZZ_CHECK(body != std::string::npos);
            const std::string length(answer.substr(kStatus.size(), body - kStatus.size()));
            FUZZ_CHECK(length == std::to_string(answer.size() - body - 4));
            FUZZ_CHECK(
                answer.find(halvik::oauth::callback_script(false, port)) != std::string::npos ||
                answer.find(halvik::oauth::callback_script(true, port)) != std::string::npos);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One receive of the listener's buffer is all a request ever gets.
    const std::string_view received =
        halvik::fuzz::as_text(data, std::min(size, kReceiveBufferSize));
    check_head(received);
    check_lossy_utf8(received);

    // The page the application configured: none, one with a head, one with only a body, one
    // with neither, and the received bytes themselves as a page.
    const std::optional<std::string> responses[] = {
        std::nullopt,
        "<html><head><title>Signed in</title></head><body>Done</body></html>",
        "<body>Done</body>",
        "Done",
        std::string(received),
    };
    const auto port = static_cast<std::uint16_t>(size * 2654435761u);
    for (const auto& response : responses) check_outcome(received, port, response);
    return 0;
}
