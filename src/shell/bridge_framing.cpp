#include "shell/bridge_framing.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace halvik::shell {

namespace {

// Reads `body` into `bytes` from `filled` on, growing it up to `limit` + 1 bytes, until the end,
// or until `done` says what was read is enough; what was read in all.
template <class Done>
Result<std::size_t> read_into(PostBody& body, Chunk& bytes, std::size_t filled, std::size_t limit,
                              Done done) {
    while (filled <= limit) {
        if (filled == bytes.size()) bytes.resize(std::min(bytes.size() * 2, limit + 1));
        auto got = body.read(bytes.data() + filled, bytes.size() - filled);
        if (!got) return fail("the post could not be read: " + got.error());
        if (*got == 0) break;
        const std::size_t before = filled;
        filled += *got;
        if (done(before, filled)) break;
    }
    return filled;
}

// Takes the next line of `text` ("" and the rest when there is none).
std::string_view next_line(std::string_view& text) {
    const auto newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    return line;
}

}  // namespace

// Read straight into the buffer, sized for what the post declares or else what the relay usually
// sends, and a byte more, so the read that finds the end needs no larger buffer; more grows it.
Result<Chunk> read_post_body(PostBody& body, std::size_t usual_size, std::size_t limit) {
    const std::uint64_t declared = body.declared_length();
    if (declared > limit)
        return fail("the post holds more than " + std::to_string(limit) + " bytes");
    Chunk bytes((declared > 0 ? static_cast<std::size_t>(declared) : usual_size) + 1);
    auto filled = read_into(body, bytes, 0, limit, [](std::size_t, std::size_t) { return false; });
    if (!filled) return fail(filled.error());
    bytes.resize(*filled);
    return bytes;
}

Result<std::optional<std::string>> read_post_first_line(PostBody& body, std::size_t limit) {
    constexpr std::size_t kFirstRead = 1024;
    Chunk bytes(kFirstRead);
    std::size_t line_end = 0;
    auto filled = read_into(body, bytes, 0, limit, [&](std::size_t from, std::size_t to) {
        const auto begin = bytes.begin();
        const auto newline = std::find(begin + static_cast<std::ptrdiff_t>(from),
                                       begin + static_cast<std::ptrdiff_t>(to), '\n');
        line_end = static_cast<std::size_t>(newline - begin);
        return line_end < to;
    });
    if (!filled) return fail(filled.error());
    if (line_end >= *filled || line_end > limit) return std::optional<std::string>();
    return std::optional<std::string>(
        std::string(reinterpret_cast<const char*>(bytes.data()), line_end));
}

std::optional<CallQuestion> parse_call_question(std::string_view text) {
    const auto newline = text.find('\n');
    if (newline == std::string_view::npos) return std::nullopt;
    auto header = parse_request_header(text.substr(0, newline));
    const std::string_view digits = text.substr(newline + 1);
    std::uint64_t length = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
    if (!header || digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return CallQuestion{std::move(header).value(), length};
}

std::optional<PostedCall> parse_posted_call(std::string_view text) {
    auto header = parse_request_header(next_line(text));
    if (!header) return std::nullopt;
    std::string upload_ids(next_line(text));
    return PostedCall{std::move(header).value(), std::move(upload_ids), std::string(text)};
}

Result<Invocation::Parts> take_parts(ByteUploads& uploads, std::string_view ids,
                                     std::string_view origin) {
    Invocation::Parts parts;
    while (!ids.empty()) {
        const auto comma = ids.find(',');
        auto part = uploads.take(ids.substr(0, comma), origin);
        if (!part) return fail(part.error());
        parts.push_back(std::move(part).value());
        ids = comma == std::string_view::npos ? std::string_view() : ids.substr(comma + 1);
    }
    return parts;
}

std::string reply_envelope(std::string_view id, bool ok, std::string_view json_value) {
    std::string envelope = "{\"id\":";
    envelope += id;
    envelope += ok ? ",\"ok\":true,\"value\":" : ",\"ok\":false,\"error\":";
    envelope += json_value;
    envelope += "}";
    return envelope;
}

}  // namespace halvik::shell
