#include "shell/bridge_posts.h"

#include <atomic>
#include <utility>

#include "shell/context.h"
#include "util/text/json_writer.h"

namespace halvik::shell {

namespace {

BridgeResponse json_response(std::string text) {
    return {BridgeResponse::Kind::Json, std::move(text)};
}

BridgeResponse refusal(std::string reason) {
    return {BridgeResponse::Kind::Refused, std::move(reason)};
}

std::string_view as_text(const Chunk& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Settles one page call by answering the relay's post. Replies may be given on any thread; the
// answer is sent, and dropped, on the loop.
class PostReply final : public InvocationReply {
  public:
    PostReply(BridgeCalls& calls, std::unique_ptr<PostAnswer> answer, std::string id)
        : calls_(calls), answer_(std::move(answer)), id_(std::move(id)) {}
    PostReply(const PostReply&) = delete;
    PostReply& operator=(const PostReply&) = delete;
    ~PostReply() override {
        if (answer_) settle(false, "\"the call was dropped without an answer\"");
    }

    void resolve(std::string json_value) override { settle(true, json_value); }
    void reject(std::string json_value) override { settle(false, json_value); }

  private:
    void settle(bool ok, const std::string& json_value) {
        if (settled_.exchange(true)) return;
        std::shared_ptr<PostAnswer> answer(std::move(answer_));
        calls_.post([answer, envelope = reply_envelope(id_, ok, json_value)]() mutable {
            answer->respond(json_response(std::move(envelope)));
        });
    }

    BridgeCalls& calls_;
    std::unique_ptr<PostAnswer> answer_;
    std::string id_;
    std::atomic<bool> settled_{false};
};

}  // namespace

BridgePosts::BridgePosts(BridgeCalls& calls, const std::vector<RemoteBridgeGrant>& grants,
                         ByteUploads::SpoolDirectory spool_directory, std::string secret,
                         UploadLimits limits)
    : calls_(calls),
      grants_(grants),
      uploads_(std::move(secret), std::move(spool_directory), limits) {}

std::string BridgePosts::base() const {
    return bridge_base(kBridgeScheme, uploads_);
}

void BridgePosts::serve(const BridgePost& post, PostBody& body,
                        std::unique_ptr<PostAnswer> answer) {
    if (post.method != "POST" || !post.origin || !is_bridge_address(post.path, uploads_))
        return answer->respond({BridgeResponse::Kind::Failed, {}});
    const Poster poster{*post.origin, post.label,
                        serves_payloads(*post.origin, post.label, kAssetScheme, grants_)};
    if (is_ask_address(post.path, uploads_)) return serve_ask(poster, body, std::move(answer));
    if (is_call_address(post.path, uploads_)) return serve_call(poster, body, std::move(answer));
    receive_chunk(post.path, poster, body, std::move(answer));
}

// A call from a frame the bridge serves nothing but the access query, answered from its header
// alone: routed as any call, the access query is answered and everything else refused.
void BridgePosts::serve_unserved_call(const Poster& poster, const RequestHeader& header,
                                      std::unique_ptr<PostAnswer> answer) {
    calls_.serve(poster.label, poster.origin, header, "{}",
                 std::make_unique<PostReply>(calls_, std::move(answer), header.id), {});
}

// A call: "HEADER\nUPLOADS\nPAYLOAD". From a frame the bridge serves nothing but the access
// query, only the header line is read, the rest left unread however long it is.
void BridgePosts::serve_call(const Poster& poster, PostBody& body,
                             std::unique_ptr<PostAnswer> answer) {
    if (!poster.served) {
        auto line = read_post_first_line(body, kMaxHeaderLine);
        if (!line) return answer->respond(refusal(line.error()));
        const auto header = *line ? parse_request_header(**line) : std::nullopt;
        if (!header) return answer->respond(refusal("not a bridge call"));
        return serve_unserved_call(poster, *header, std::move(answer));
    }
    auto text = read_post_body(body, std::size_t{64} << 10, kMaxCallText);
    if (!text) return answer->respond(refusal(text.error()));
    if (text->size() > kMaxCallText) return answer->respond(refusal("the call is too large"));
    auto call = parse_posted_call(as_text(*text));
    if (!call) return answer->respond(refusal("not a bridge call"));
    // The payload is copied out; a large call is not kept twice.
    text = Chunk();

    auto reply = std::make_unique<PostReply>(calls_, std::move(answer), call->header.id);
    auto parts = take_parts(uploads_, call->upload_ids, poster.origin);
    if (!parts) return reply->reject(json::quoted(parts.error()));
    calls_.serve(poster.label, poster.origin, call->header, std::move(call->payload),
                 std::move(reply), std::move(parts).value());
}

// A call asked about before the relay sends its byte arrays or a long text (a CallQuestion).
// Answered "null" when the call would be taken, or else with the call's final answer: a frame
// the bridge serves nothing but the access query is answered in full here, and never sends the
// rest.
void BridgePosts::serve_ask(const Poster& poster, PostBody& body,
                            std::unique_ptr<PostAnswer> answer) {
    auto text = read_post_body(body, 1024, kMaxHeaderLine + 32);
    if (!text) return answer->respond(refusal(text.error()));
    const auto question = parse_call_question(as_text(*text));
    if (!question) return answer->respond(refusal("not a bridge call"));
    const RequestHeader& header = question->header;
    if (!poster.served) return serve_unserved_call(poster, header, std::move(answer));
    std::optional<std::string> refused = calls_.refusal_of(poster.label, poster.origin, header);
    if (!refused && question->length > kMaxCallText)
        refused = json::quoted("the call is too large");
    answer->respond(json_response(refused ? reply_envelope(header.id, false, *refused) : "null"));
}

// Takes a chunk of a call's bytes, from a frame the bridge serves only: any other is refused
// before its body is read. The body is in this process already, a few megabytes at most, so
// reading it here costs the loop a copy of that much. The answer, which lets the relay post the
// next chunk, waits until the chunks before this one are written.
void BridgePosts::receive_chunk(std::string_view path, const Poster& poster, PostBody& body,
                                std::unique_ptr<PostAnswer> answer) {
    if (!poster.served)
        return answer->respond(refusal("not allowed: this page may not send bytes to the bridge"));
    auto chunk = read_post_body(body, ByteUploads::kChunkSize, ByteUploads::kMaxChunk);
    if (!chunk) return answer->respond(refusal(chunk.error()));
    // The go-ahead may come from a spool's thread: the answer moves on to the loop, where it is
    // sent. A refused chunk never gets it, and is answered here.
    auto held = std::make_shared<std::unique_ptr<PostAnswer>>(std::move(answer));
    auto ready_for_more = [&calls = calls_, held] {
        calls.post([answer = std::shared_ptr<PostAnswer>(std::move(*held))] {
            answer->respond(json_response("null"));
        });
    };
    Status received =
        uploads_.receive(path, poster.origin, std::move(chunk).value(), ready_for_more);
    if (!received) return (*held)->respond(refusal(received.error()));
    keep_expiring_uploads();
}

// Drops uploads that wait too long when they are due, not only when the next chunk comes: their
// files go with them. Armed while uploads wait.
void BridgePosts::keep_expiring_uploads() {
    if (expiry_) return;
    const auto next = uploads_.next_expiry();
    if (!next) return;
    expiry_ = calls_.run_at(*next, [this] {
        expiry_.reset();
        uploads_.expire();
        keep_expiring_uploads();
    });
}

}  // namespace halvik::shell
