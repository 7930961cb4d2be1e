// Reading what the relay posted to the bridge scheme, without reading more than is wanted: the
// whole body up to a bound, refused unread when it declares more, or only its first line.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <optional>
#include <string>

#include "util/byte_spool.h"
#include "util/result.h"

namespace halvik::shell {

// The whole body of a post, up to one byte more than `limit`; `usual_size` is what to expect
// when the post declares no length. A post that declares more than `limit` is refused unread.
Result<Chunk> read_post_body(WebKitURISchemeRequest* request, std::size_t usual_size,
                             std::size_t limit);

// The first line of a post, without its newline or the rest: nothing when the post has no
// newline within `limit` bytes.
Result<std::optional<std::string>> read_post_first_line(WebKitURISchemeRequest* request,
                                                        std::size_t limit);

}  // namespace halvik::shell
