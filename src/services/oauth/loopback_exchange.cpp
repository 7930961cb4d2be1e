/*
 * Decides from the bytes of one read whether the sign-in listener stops, hands over a callback
 * address or answers with a page. serve_request parses the request head with HeadCursor and, for
 * an ordinary request, answers with a page whose script sends the browser's full address back in a
 * Full-Url header; a request with that header yields the callback. No state is kept between calls,
 * so the script alone links the two requests. A parsed head holds views into the received bytes,
 * which must outlive it.
 */
#include "services/oauth/loopback_exchange.h"

#include "util/text/utf8.h"

namespace halvik::oauth {

namespace {

bool is_token_char(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    // Setting bit 0x20 folds ASCII upper case onto lower: 'A' (0x41) tests as 'a' (0x61).
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// A cursor over the head that understands CRLF and bare LF line ends.
class HeadCursor {
  public:
    explicit HeadCursor(std::string_view bytes) : bytes_(bytes) {}

    bool at_end() const { return at_ >= bytes_.size(); }
    // Reads without a bounds check, so callers test at_end() first.
    unsigned char peek() const { return static_cast<unsigned char>(bytes_[at_]); }

    // Consumes a line end; false when there is none here.
    bool line_end() {
        if (!at_end() && peek() == '\r') {
            // A CR without its LF is left unconsumed, and the parser then refuses the head.
            if (at_ + 1 >= bytes_.size() || bytes_[at_ + 1] != '\n') return false;
            at_ += 2;
            return true;
        }
        if (!at_end() && peek() == '\n') {
            ++at_;
            return true;
        }
        return false;
    }

    std::string_view take_while(bool (*accept)(unsigned char)) {
        const std::size_t start = at_;
        while (!at_end() && accept(peek())) ++at_;
        return bytes_.substr(start, at_ - start);
    }

    // Takes all of `text` or nothing, so at_ never passes the end and substr cannot throw.
    bool literal(std::string_view text) {
        if (bytes_.substr(at_, text.size()) != text) return false;
        at_ += text.size();
        return true;
    }

  private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// The space before the version ends the target; bytes from 0x80 up are accepted raw.
bool is_target_char(unsigned char c) {
    return c > 0x20 && c != 0x7f;
}
bool is_value_char(unsigned char c) {
    return c == '\t' || (c >= 0x20 && c != 0x7f);
}
bool is_blank(unsigned char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Searching goes on in the old text after each match, so a `to` that contains `from`, as "<head>"
// plus the script does, is not matched again. `from` must not be empty, or the search would never
// advance.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    for (auto found = text.find(from); found != std::string::npos; found = text.find(from, start)) {
        out.append(text, start, found - start);
        out += to;
        start = found + from.size();
    }
    out.append(text, start);
    text = std::move(out);
}

}  // namespace

std::optional<RequestHead> parse_request_head(std::string_view bytes, std::size_t max_headers) {
    HeadCursor cursor(bytes);
    while (cursor.line_end()) {
    }  // blank lines before the request line are tolerated
    RequestHead head;
    head.method = cursor.take_while(is_token_char);
    if (head.method.empty() || !cursor.literal(" ")) return std::nullopt;
    head.target = cursor.take_while(is_target_char);
    if (head.target.empty() || !cursor.literal(" ")) return std::nullopt;
    if (!cursor.literal("HTTP/1.") || cursor.at_end() ||
        (cursor.peek() != '0' && cursor.peek() != '1'))
        return std::nullopt;
    cursor.take_while([](unsigned char c) { return c == '0' || c == '1'; });
    if (!cursor.line_end()) return std::nullopt;

    while (!cursor.line_end()) {
        // The blank line is tested first, so with a limit of 16, sixteen headers pass and a
        // seventeenth gives nullopt. Input that ends before the blank line is refused too.
        if (cursor.at_end() || head.headers.size() == max_headers) return std::nullopt;
        const std::string_view name = cursor.take_while(is_token_char);
        if (name.empty() || !cursor.literal(":")) return std::nullopt;
        const std::string_view value = trim_blanks(cursor.take_while(is_value_char));
        if (!cursor.line_end()) return std::nullopt;
        head.headers.emplace_back(name, value);
    }
    return head;
}

// A browser never sends the part after '#' in a request, so the script reads the whole address and
// passes it in a header. The host has to match the one the page was loaded from: otherwise the
// fetch is cross-origin and the custom header needs a preflight first.
std::string callback_script(bool localhost, std::uint16_t port) {
    return "<script>fetch(\"http://" + std::string(localhost ? "localhost" : "127.0.0.1") + ":" +
           std::to_string(port) + "/cb\",{headers:{\"Full-Url\":window.location.href}})</script>";
}

std::string answer_page(const std::string& script, const std::optional<std::string>& response,
                        const std::function<void(std::string_view)>& log) {
    if (!response)
        return "<html><head>" + script + "</head><body>Please return to the app.</body></html>";
    std::string page = *response;
    // Tags are matched exactly, so a head tag with attributes falls through to the later branches.
    if (page.find("<head>") != std::string::npos) {
        replace_all(page, "<head>", "<head>" + script);
    } else if (page.find("<body>") != std::string::npos) {
        replace_all(page, "<body>", "<head>" + script + "</head><body>");
    } else {
        log("`response` does not contain a body or head element. Prepending a head element...");
        page = "<head>" + script + "</head>" + page;
    }
    return page;
}

std::string answer_message(std::string_view page) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" +
           std::string(page);
}

ConnectionOutcome serve_request(std::string_view received, std::uint16_t port,
                                const std::optional<std::string>& response,
                                const std::function<void(std::string_view)>& log) {
    using Kind = ConnectionOutcome::Kind;
    // Tested before parsing, because the marker's first byte is no token character and the parser
    // would refuse it.
    if (received.substr(0, kStopMarker.size()) == kStopMarker) return {Kind::Stop, {}, {}};
    const auto head = parse_request_head(received);
    // An empty read ends here as well, with no bytes to write back.
    if (!head) return {Kind::KeepListening, std::nullopt, {}};
    if (head->target == kStopPath) return {Kind::Stop, {}, {}};

    bool localhost = false;
    for (const auto& [name, value] : head->headers) {
        // A prefix test, since a port may follow, as in "localhost:8080". Without a Host header
        // the script uses 127.0.0.1.
        if (name == "Host") localhost = replace_invalid_utf8(value).starts_with("localhost");
        // Accepted on any path and method; the name must stay spelled as in callback_script.
        if (name == "Full-Url") return {Kind::Callback, std::nullopt, replace_invalid_utf8(value)};
    }
    if (head->target == kCallbackPath)
        log("Client fetched callback path but the request didn't contain the expected header.");
    return {Kind::KeepListening,
            answer_message(answer_page(callback_script(localhost, port), response, log)),
            {}};
}

}  // namespace halvik::oauth
