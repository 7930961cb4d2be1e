// What a page's frame makes the relay post: a call, or the question it asks before it sends a
// call's byte arrays or a long text. The header line is the page's own text, JSON or not. A call
// parses into the header its first line is and the rest as it is. A question parses or gives
// nothing; a parsed one names a decimal id, has nothing but digits after its one newline, and
// written again reads back the same.
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "shell/bridge_framing.h"
#include "shell/bridge_route.h"
#include "util/text/json_writer.h"

namespace {

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = halvik::fuzz::as_text(data, size);
    const auto newline = text.find('\n');

    // The same header line starts a call; what follows it is the call's uploads and payload,
    // taken as they are.
    if (const auto call = halvik::shell::parse_posted_call(text)) {
        FUZZ_CHECK(halvik::shell::parse_request_header(text.substr(0, newline)) == call->header);
        FUZZ_CHECK(call->upload_ids.find('\n') == std::string::npos);
        if (newline != std::string_view::npos) {
            const std::string_view rest = text.substr(newline + 1);
            FUZZ_CHECK(rest.starts_with(call->upload_ids));
            FUZZ_CHECK(rest.ends_with(call->payload));
        }
    }

    const auto question = halvik::shell::parse_call_question(text);
    if (!question) return 0;

    FUZZ_CHECK(newline != std::string_view::npos);
    FUZZ_CHECK(all_digits(text.substr(newline + 1)));
    FUZZ_CHECK(all_digits(question->header.id));
    FUZZ_CHECK(halvik::shell::parse_request_header(text.substr(0, newline)) == question->header);

    const std::string again = "{\"id\":" + question->header.id +
                              ",\"kind\":" + halvik::json::quoted(question->header.kind) +
                              ",\"name\":" + halvik::json::quoted(question->header.name) + "}\n" +
                              std::to_string(question->length);
    FUZZ_CHECK(halvik::shell::parse_call_question(again) == question);
    return 0;
}
