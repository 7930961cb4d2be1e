#include "shell/gtk/scheme_post.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "shell/gtk/gobject_ptr.h"

namespace halvik::shell {

namespace {

// Reads `body` into `bytes` from `filled` on, growing it up to `limit` + 1 bytes, until the end,
// or until `done` says what was read is enough; what was read in all.
template <class Done>
Result<std::size_t> read_into(GInputStream* body, Chunk& bytes, std::size_t filled,
                              std::size_t limit, Done done) {
    while (filled <= limit) {
        if (filled == bytes.size()) bytes.resize(std::min(bytes.size() * 2, limit + 1));
        ErrorSlot error;
        const gssize got = g_input_stream_read(body, bytes.data() + filled, bytes.size() - filled,
                                               nullptr, error.out());
        if (got < 0) return fail("the post could not be read: " + error.message());
        if (got == 0) break;
        const std::size_t before = filled;
        filled += static_cast<std::size_t>(got);
        if (done(before, filled)) break;
    }
    return filled;
}

}  // namespace

// Read straight into the buffer, sized for what the post declares or else what the relay usually
// sends, and a byte more, so the read that finds the end needs no larger buffer; more grows it.
Result<Chunk> read_post_body(WebKitURISchemeRequest* request, std::size_t usual_size,
                             std::size_t limit) {
    const goffset declared = soup_message_headers_get_content_length(
        webkit_uri_scheme_request_get_http_headers(request));
    if (declared > 0 && static_cast<std::uint64_t>(declared) > limit)
        return fail("the post holds more than " + std::to_string(limit) + " bytes");
    auto body = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!body) return Chunk();
    Chunk bytes((declared > 0 ? static_cast<std::size_t>(declared) : usual_size) + 1);
    auto filled =
        read_into(body.get(), bytes, 0, limit, [](std::size_t, std::size_t) { return false; });
    if (!filled) return fail(filled.error());
    bytes.resize(*filled);
    return bytes;
}

Result<std::optional<std::string>> read_post_first_line(WebKitURISchemeRequest* request,
                                                        std::size_t limit) {
    auto body = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!body) return std::optional<std::string>();
    constexpr std::size_t kFirstRead = 1024;
    Chunk bytes(kFirstRead);
    std::size_t line_end = 0;
    auto filled = read_into(body.get(), bytes, 0, limit, [&](std::size_t from, std::size_t to) {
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

}  // namespace halvik::shell
