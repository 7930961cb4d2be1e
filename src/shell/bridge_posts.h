// The bridge's scheme as the shell serves it, whichever backend carries the posts: which posts
// come from the relay, which frames may send more than a call's header line, each kind of post
// read no further than its limit, the byte arrays that arrive beside calls, and the answers. The
// backend hands over the post (its path, the origin the engine put on it, the window it came
// from and a reader of its body) and sends back the response it is given.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/backend.h"
#include "shell/bridge_framing.h"
#include "shell/bridge_route.h"
#include "shell/byte_uploads.h"
#include "shell/invocation.h"
#include "util/web/bridge_grant.h"

namespace halvik::shell {

// The isolated script world the relay runs in.
inline constexpr const char* kBridgeWorld = "halvik-bridge";

// The scheme the relay posts calls and their large byte arrays to (see ByteUploads).
inline constexpr const char* kBridgeScheme = "halvik-bridge";

// One post to the bridge's scheme, as the backend received it.
struct BridgePost {
    std::string_view method;
    std::string_view path;  // of the address: "/SECRET/…"
    // The calling frame's origin as the engine put it on the post, which no script can set;
    // nothing when the post carries none.
    std::optional<std::string> origin;
    std::string label;  // the window of the view that posted; "" when it is none of ours
};

// What a post is answered with.
struct BridgeResponse {
    enum class Kind {
        Json,     // status 200, application/json: the text
        Refused,  // status 403, text/plain: the reason the relay fails the call with
        Failed,   // no status at all: the post did not come from the relay, which learns nothing
    };
    Kind kind = Kind::Failed;
    std::string text;
    bool operator==(const BridgeResponse&) const = default;
};

// Carries the response back to one post. Called once, and dropped, on the loop.
class PostAnswer {
  public:
    virtual ~PostAnswer() = default;
    virtual void respond(BridgeResponse response) = 0;
};

// What serving the posts needs of the running shell.
class BridgeCalls {
  public:
    virtual ~BridgeCalls() = default;
    // Serves one call from a frame of origin `origin` in the window labelled `label`, with the
    // byte arrays it carried. `reply` may be settled later, from any thread.
    virtual void serve(const std::string& label, const std::string& origin,
                       const RequestHeader& header, std::string payload_json,
                       std::unique_ptr<InvocationReply> reply, Invocation::Parts parts) = 0;
    // The rejection (JSON) such a call gets whatever its payload and byte arrays; nothing when
    // it is served.
    virtual std::optional<std::string> refusal_of(const std::string& label,
                                                  const std::string& origin,
                                                  const RequestHeader& header) = 0;
    // As Backend::post and Backend::run_at.
    virtual void post(std::function<void()> work) = 0;
    virtual std::unique_ptr<Scheduled> run_at(std::chrono::steady_clock::time_point when,
                                              std::function<void()> work) = 0;
};

class BridgePosts {
  public:
    // `grants`: which frames the bridge serves, kept by the caller. `spool_directory`: where byte
    // arrays are spooled while they arrive (see ByteUploads).
    BridgePosts(BridgeCalls& calls, const std::vector<RemoteBridgeGrant>& grants,
                ByteUploads::SpoolDirectory spool_directory = {},
                std::string secret = random_upload_secret(), UploadLimits limits = {});
    BridgePosts(const BridgePosts&) = delete;
    BridgePosts& operator=(const BridgePosts&) = delete;

    // The address prefix only the relay knows: "SCHEME://bridge/SECRET/".
    std::string base() const;

    // Serves one post on the loop. Reads `body` only while this runs; `answer` gets the response
    // now or later.
    void serve(const BridgePost& post, PostBody& body, std::unique_ptr<PostAnswer> answer);

    const ByteUploads& uploads() const { return uploads_; }

  private:
    // Who is posting: the frame's origin, its window, and whether the bridge serves that frame
    // anything beyond the access query.
    struct Poster {
        std::string origin;
        std::string label;
        bool served = false;
    };

    void serve_call(const Poster& poster, PostBody& body, std::unique_ptr<PostAnswer> answer);
    void serve_ask(const Poster& poster, PostBody& body, std::unique_ptr<PostAnswer> answer);
    void serve_unserved_call(const Poster& poster, const RequestHeader& header,
                             std::unique_ptr<PostAnswer> answer);
    void receive_chunk(std::string_view path, const Poster& poster, PostBody& body,
                       std::unique_ptr<PostAnswer> answer);
    void keep_expiring_uploads();

    BridgeCalls& calls_;
    const std::vector<RemoteBridgeGrant>& grants_;
    ByteUploads uploads_;
    std::unique_ptr<Scheduled> expiry_;  // while uploads wait
};

}  // namespace halvik::shell
