// The relay's posts to the bridge's scheme as bytes: how a post is read (in place, no further than
// wanted and never past its limit) and what each kind holds. Three kinds, each at its own address
// under the secret (see ByteUploads): a call, "HEADER\nUPLOADS\nPAYLOAD"; a question about a call
// before its byte arrays or a long text are sent, "HEADER\nLENGTH"; and a chunk of a byte array,
// which is bytes alone. Plain bytes in, plain values out: the same for every backend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/bridge_route.h"
#include "shell/byte_uploads.h"
#include "shell/invocation.h"
#include "util/files/byte_spool.h"
#include "util/result.h"

namespace halvik::shell {

// The most a call's text may hold: its large arrays travel beside it.
inline constexpr std::size_t kMaxCallText = std::size_t{1} << 30;
// The longest header line taken (the relay sends none longer): all that is read of a call from a
// frame the bridge serves nothing but the access query.
inline constexpr std::size_t kMaxHeaderLine = std::size_t{16} << 10;

// The body of one post as the web engine hands it over, read straight into the reader's buffer.
class PostBody {
  public:
    virtual ~PostBody() = default;
    // The length the post declares; 0 when it declares none.
    virtual std::uint64_t declared_length() const = 0;
    // Reads up to `size` bytes into `into`: how many were read, 0 at the end.
    virtual Result<std::size_t> read(std::uint8_t* into, std::size_t size) = 0;
};

// The whole body of a post, up to one byte more than `limit`; `usual_size` is what to expect when
// the post declares no length. A post that declares more than `limit` is refused unread.
Result<Chunk> read_post_body(PostBody& body, std::size_t usual_size, std::size_t limit);

// The first line of a post, without its newline or the rest: nothing when the post has no newline
// within `limit` bytes.
Result<std::optional<std::string>> read_post_first_line(PostBody& body, std::size_t limit);

// What the relay asks before it sends a call's byte arrays or a long text: "HEADER\nLENGTH",
// LENGTH in decimal the number of UTF-16 units of the call's text, which its bytes are at least.
struct CallQuestion {
    RequestHeader header;
    std::uint64_t length = 0;
    bool operator==(const CallQuestion&) const = default;
};

// Nothing when the text is not such a question.
std::optional<CallQuestion> parse_call_question(std::string_view text);

// A call as the relay posts it: "HEADER\nUPLOADS\nPAYLOAD", UPLOADS the ids of the uploads it
// carries ("ID,ID,…", in the order of its parts) and PAYLOAD its argument object as JSON text.
struct PostedCall {
    RequestHeader header;
    std::string upload_ids;
    std::string payload;
    bool operator==(const PostedCall&) const = default;
};

// Nothing when the first line is not a request header.
std::optional<PostedCall> parse_posted_call(std::string_view text);

// The uploads a call names ("ID,ID,…", in the order of its parts), taken out of the store; the
// first that is missing or not the frame's fails the call.
Result<Invocation::Parts> take_parts(ByteUploads& uploads, std::string_view ids,
                                     std::string_view origin);

// What the page-world half receives as the answer to call `id`.
std::string reply_envelope(std::string_view id, bool ok, std::string_view json_value);

}  // namespace halvik::shell
