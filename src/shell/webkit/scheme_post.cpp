/*
 * Turns a WebKit request into a declared length and blocking reads, with the body stream fetched
 * once, on the first read.
 */
#include "shell/webkit/scheme_post.h"

#include <libsoup/soup.h>

namespace halvik::shell {

std::uint64_t SchemePostBody::declared_length() const {
    const goffset declared = soup_message_headers_get_content_length(
        webkit_uri_scheme_request_get_http_headers(request_));
    return declared > 0 ? static_cast<std::uint64_t>(declared) : 0;
}

Result<std::size_t> SchemePostBody::read(std::uint8_t* into, std::size_t size) {
    // A null stream also means no body, so a flag records the fetch.
    if (!opened_) {
        opened_ = true;
        stream_ =
            GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request_));
    }
    // Reads as an immediate end of body.
    if (!stream_) return std::size_t{0};
    ErrorSlot error;
    const gssize got = g_input_stream_read(stream_.get(), into, size, nullptr, error.out());
    if (got < 0) return fail(error.message());
    return static_cast<std::size_t>(got);
}

}  // namespace halvik::shell
