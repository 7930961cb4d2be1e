/*
 * Drives whole posts through BridgePosts, from address, origin and window to the answer, with
 * fakes for the shell, the request body and the answer. A post goes in through serve(); calls that
 * get through land in CallsFake, and answers collect in a vector by way of AnswerFake. Work that
 * BridgePosts hands to the loop stays queued until run_posted(), so a test can look at the state
 * before and after. The table covers single posts; the later tests cover uploads that span several
 * posts, spooling to disk and replies that are dropped.
 */
#include "shell/bridge_posts.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "post_body_fake.h"
#include "scratch_dir.h"
#include "util/text/json_writer.h"

namespace halvik::shell {
namespace {

using test_support::PostBodyFake;
using Kind = BridgeResponse::Kind;

constexpr const char* kSecret = "00112233445566778899aabbccddeeff";
// Its host matches the one grant below, while kForeign matches none. Whether a frame is served
// also depends on its window label.
constexpr const char* kGranted = "https://excalidraw.com";
constexpr const char* kForeign = "https://evil.example";

// One host, in the window "vorn" only, with the commands and page API but an empty list of
// services. That is why the question about the oauth service is refused in the table below.
const std::vector<RemoteBridgeGrant> kGrants{{"excalidraw.com", {"vorn"}, true, {}}};

// The running shell as the posts see it: calls are recorded (and answered "served" unless told
// otherwise), refusals routed as the shell routes them, work posted to the loop (from any thread)
// runs when the test says, and timers are only noted.
class CallsFake final : public BridgeCalls {
  public:
    // One entry per call that reached serve(), with its parts already turned into text so that
    // they compare directly.
    struct Served {
        std::string label;
        std::string origin;
        RequestHeader header;
        std::string payload;
        std::vector<std::string> parts;
    };

    void serve(const std::string& label, const std::string& origin, const RequestHeader& header,
               std::string payload_json, std::unique_ptr<InvocationReply> reply,
               Invocation::Parts parts) override {
        std::vector<std::string> bytes;
        for (auto& part : parts) {
            auto taken = part.take_bytes();
            // A part whose bytes cannot be taken is recorded as "?", so the test fails on a
            // readable comparison instead of dereferencing an empty result.
            bytes.emplace_back(taken ? std::string(taken->begin(), taken->end()) : "?");
        }
        served.push_back({label, origin, header, std::move(payload_json), std::move(bytes)});
        // The value is JSON text, so the quotes belong to it. When answer_calls is false the reply
        // is destroyed unsettled as this method returns, which is the case the last test needs.
        if (answer_calls) reply->resolve("\"served\"");
    }
    // Gives the error as JSON text, or nothing when the call would be let through. The window is
    // checked before the route, so a packaged page in the window "gone" hears about the window
    // although its route would be allowed.
    std::optional<std::string> refusal_of(const std::string& label, const std::string& origin,
                                          const RequestHeader& header) override {
        if (label != "vorn" && label != "other") return json::quoted("window not found: " + label);
        const auto route = route_request(header, origin, label, "halvik", kGrants);
        if (route.kind == BridgeRoute::Kind::Refused)
            return json::quoted("not allowed: " + route.reason);
        return std::nullopt;
    }
    void post(std::function<void()> work) override {
        // Spool writers call this from their own threads while the test thread looks at the queue.
        const std::scoped_lock lock(mutex_);
        posted_.push_back(std::move(work));
        posted_changed_.notify_all();
    }
    std::unique_ptr<Scheduled> run_at(std::chrono::steady_clock::time_point when,
                                      std::function<void()> work) override {
        // Only the time is kept and the work is thrown away, so no timer fires in these tests and
        // waiting uploads are not dropped by one.
        timers.push_back(when);
        (void)work;
        return std::make_unique<Scheduled>();
    }

    // Runs what was posted, as the loop would.
    void run_posted() {
        for (;;) {
            std::function<void()> work;
            {
                const std::scoped_lock lock(mutex_);
                if (posted_.empty()) return;
                // The work is moved out under the lock but run after the lock is released. It may
                // call post() itself, and locking the same std::mutex twice on one thread would
                // hang. The loop then looks again, so work queued by work runs too.
                work = std::move(posted_.front());
                posted_.erase(posted_.begin());
            }
            work();
        }
    }
    // Waits a bounded while for work posted from another thread.
    bool wait_for_posted() {
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping, so work posted before this call is not missed.
        // It returns false after ten seconds and leaves the queue as it was.
        return posted_changed_.wait_for(lock, std::chrono::seconds(10),
                                        [this] { return !posted_.empty(); });
    }

    bool answer_calls = true;
    std::vector<Served> served;
    std::vector<std::chrono::steady_clock::time_point> timers;

  private:
    // Guards posted_ alone; served and timers are used without it.
    std::mutex mutex_;
    std::condition_variable posted_changed_;
    std::vector<std::function<void()>> posted_;
};

// Appends to a vector owned by the test, which must outlive this object. A second answer to the
// same post would show up as a second element.
class AnswerFake final : public PostAnswer {
  public:
    explicit AnswerFake(std::vector<BridgeResponse>& responses) : responses_(responses) {}
    void respond(BridgeResponse response) override { responses_.push_back(std::move(response)); }

  private:
    std::vector<BridgeResponse>& responses_;
};

// Nothing is escaped, so kind and name must not hold quotes or backslashes. The id is written as a
// bare number, as the header parser demands.
std::string header(int id, const char* kind, const char* name) {
    return "{\"id\":" + std::to_string(id) + ",\"kind\":\"" + kind + "\",\"name\":\"" + name +
           "\"}";
}

// The secret is the first part of the path; a test passes another one to make an address the
// bridge does not own.
std::string address(const std::string& rest, const std::string& secret = kSecret) {
    return "/" + secret + "/" + rest;
}

struct Posted {
    std::vector<BridgeResponse> responses;  // once the loop has run
    std::size_t bytes_read = 0;
};

Posted post(BridgePosts& posts, CallsFake& calls, const std::string& path, const char* origin,
            const std::string& body, const char* label = "vorn", const char* method = "POST") {
    Posted posted;
    PostBodyFake fake(body);
    // A null origin becomes an empty optional, meaning a post that carries no origin at all, which
    // differs from an empty one.
    const BridgePost post{
        method, path, origin != nullptr ? std::optional<std::string>(origin) : std::nullopt, label};
    posts.serve(post, fake, std::make_unique<AnswerFake>(posted.responses));
    // Answers may be given through the loop, so it runs before the result is looked at. The byte
    // count is taken last to include reads made by that work.
    calls.run_posted();
    posted.bytes_read = fake.bytes_read();
    return posted;
}

// Every post is answered once: with nothing at all when it is not the relay's; otherwise a frame
// the bridge serves nothing gets only its header line read and the access query answered, and a
// frame it serves gets its call, question or chunk taken within their limits.
TEST(BridgePosts, EachPostIsAnsweredAsItsFrameAndAddressDecide) {
    // The empty second line means that the call names no uploads.
    const std::string call = header(7, "invoke", "save") + "\n\n{\"a\":1}";
    const std::string large(std::size_t{1} << 20, 'p');
    const std::string served = R"({"id":7,"ok":true,"value":"served"})";
    struct Case {
        const char* label;
        const char* method;
        std::string path;
        const char* origin;
        const char* window;
        std::string body;
        // Failed with no text stands for a post that gets no status, Refused carries a plain
        // reason, and Json carries an envelope or a bare null.
        BridgeResponse response;
        std::optional<std::string> payload;  // what the call was served with, if it was
        std::size_t most_read;
    };
    // CallsFake serves whatever reaches it, so "served" for a foreign frame shows that its header
    // was passed on, not that the call was permitted. Such a call arrives with the payload "{}"
    // because its own was left unread. An accepted question is answered null without serving
    // anything, yet a foreign frame's question is served at once as the call itself. The length
    // 1073741825 is 2^30 + 1 and is refused, while 300000000 passes.
    const Case cases[] = {
        // Not from the relay: no status, nothing read.
        {"a GET", "GET", address("call"), kGranted, "vorn", call, {Kind::Failed, ""}, {}, 0},
        {"no origin on the post",
         "POST",
         address("call"),
         nullptr,
         "vorn",
         call,
         {Kind::Failed, ""},
         {},
         0},
        {"another secret",
         "POST",
         address("call", std::string(32, 'f')),
         kGranted,
         "vorn",
         call,
         {Kind::Failed, ""},
         {},
         0},
        {"outside the secret", "POST", "/call", kGranted, "vorn", call, {Kind::Failed, ""}, {}, 0},
        // Calls.
        {"a granted frame's call",
         "POST",
         address("call"),
         kGranted,
         "vorn",
         call,
         {Kind::Json, served},
         "{\"a\":1}",
         call.size()},
        {"a foreign frame's call: the header line only",
         "POST",
         address("call"),
         kForeign,
         "vorn",
         header(7, "invoke", "save") + "\n\n" + large,
         {Kind::Json, served},
         "{}",
         1024},
        {"a granted page in another window: the header line only",
         "POST",
         address("call"),
         kGranted,
         "other",
         header(7, "access", "") + "\n\n" + large,
         {Kind::Json, served},
         "{}",
         1024},
        {"a foreign frame's post that is no call",
         "POST",
         address("call"),
         kForeign,
         "vorn",
         "x" + large,
         {Kind::Refused, "not a bridge call"},
         {},
         16 << 10 | 1},
        {"a granted frame's post that is no call",
         "POST",
         address("call"),
         kGranted,
         "vorn",
         "{}\n\n{}",
         {Kind::Refused, "not a bridge call"},
         {},
         7},
        {"a call naming bytes that never came",
         "POST",
         address("call"),
         kGranted,
         "vorn",
         header(7, "invoke", "save") + "\nab12\n{}",
         {Kind::Json,
          R"({"id":7,"ok":false,"error":"the bytes of upload ab12 never arrived or expired"})"},
         {},
         1024},
        // Questions before byte arrays or a long text.
        {"a question the shell takes",
         "POST",
         address("ask"),
         kGranted,
         "vorn",
         header(3, "invoke", "save") + "\n300000000",
         {Kind::Json, "null"},
         {},
         1024},
        {"a question about too long a call",
         "POST",
         address("ask"),
         kGranted,
         "vorn",
         header(3, "invoke", "save") + "\n1073741825",
         {Kind::Json, R"({"id":3,"ok":false,"error":"the call is too large"})"},
         {},
         1024},
        {"a question the route refuses",
         "POST",
         address("ask"),
         kGranted,
         "vorn",
         header(3, "invoke", "plugin:oauth|start") + "\n5",
         {Kind::Json,
          R"({"id":3,"ok":false,"error":"not allowed: this page may not call the oauth service"})"},
         {},
         1024},
        {"a packaged page's question from a window that is gone",
         "POST",
         address("ask"),
         "halvik://localhost",
         "gone",
         header(3, "invoke", "save") + "\n5",
         {Kind::Json, R"({"id":3,"ok":false,"error":"window not found: gone"})"},
         {},
         1024},
        {"a foreign frame's question: answered as its call",
         "POST",
         address("ask"),
         kForeign,
         "vorn",
         header(3, "access", "") + "\n5",
         {Kind::Json, R"({"id":3,"ok":true,"value":"served"})"},
         "{}",
         1024},
        {"a question that is none",
         "POST",
         address("ask"),
         kGranted,
         "vorn",
         "5\n5",
         {Kind::Refused, "not a bridge call"},
         {},
         3},
        // Chunks of byte arrays.
        {"a granted frame's chunk",
         "POST",
         address("ab12/0/3"),
         kGranted,
         "vorn",
         "abc",
         {Kind::Json, "null"},
         {},
         3},
        {"a foreign frame's chunk: unread",
         "POST",
         address("ab12/0/3"),
         kForeign,
         "vorn",
         "abc",
         {Kind::Refused, "not allowed: this page may not send bytes to the bridge"},
         {},
         0},
        {"a chunk at no upload's address",
         "POST",
         address("ab12/0"),
         kGranted,
         "vorn",
         "abc",
         {Kind::Refused, "no such upload address"},
         {},
         3},
    };
    for (const auto& c : cases) {
        CallsFake calls;
        // The empty third argument supplies no spool directory; the spooling test passes a
        // function that does.
        BridgePosts posts(calls, kGrants, {}, kSecret);
        const Posted posted = post(posts, calls, c.path, c.origin, c.body, c.window, c.method);
        // Both size checks must stop the test, since the first element is read right after each of
        // them.
        ASSERT_EQ(posted.responses.size(), 1U) << c.label;
        EXPECT_EQ(posted.responses[0], c.response) << c.label << ": " << posted.responses[0].text;
        ASSERT_EQ(calls.served.size(), c.payload ? 1U : 0U) << c.label;
        if (c.payload) {
            EXPECT_EQ(calls.served[0].payload, *c.payload) << c.label;
        }
        EXPECT_LE(posted.bytes_read, c.most_read) << c.label;
    }
}

// A frame's byte arrays reach its call in the order the call names them, and an upload waiting
// for its call has the loop drop it when it is due.
TEST(BridgePosts, ChunksReachTheCallThatNamesThem) {
    CallsFake calls;
    BridgePosts posts(calls, kGrants, {}, kSecret);
    EXPECT_EQ(posts.base(), std::string("halvik-bridge://bridge/") + kSecret + "/");
    // The address gives id, offset and total size: "abc" at 0 and "def" at 3 fill the 6 bytes of
    // aa, and bb is complete with one chunk.
    for (const auto& [path, bytes] :
         {std::pair{"aa/0/6", "abc"}, std::pair{"aa/3/6", "def"}, std::pair{"bb/0/2", "gh"}}) {
        const Posted posted = post(posts, calls, address(path), kGranted, bytes);
        EXPECT_EQ(posted.responses, (std::vector<BridgeResponse>{{Kind::Json, "null"}})) << path;
    }
    // Three chunks and two uploads, yet a single timer.
    EXPECT_EQ(calls.timers.size(), 1U) << "armed once while uploads wait";
    EXPECT_LE(calls.timers[0], *posts.uploads().next_expiry());

    post(posts, calls, address("call"), kForeign, header(1, "invoke", "save") + "\nbb,aa\n{}");
    // Accepts either outcome, a call not served or one served without parts; what matters is that
    // no bytes reach it.
    EXPECT_TRUE(calls.served.empty() || calls.served[0].parts.empty());
    EXPECT_EQ(posts.uploads().waiting(), 2U) << "a foreign frame takes nothing";

    // Clears the foreign call's record, so that the first entry below belongs to the granted call.
    calls.served.clear();
    post(posts, calls, address("call"), kGranted, header(2, "invoke", "save") + "\nbb,aa\n{}");
    ASSERT_EQ(calls.served.size(), 1U);
    // The order follows "bb,aa" in the call, not the order of arrival, and the two chunks of aa
    // come out joined.
    EXPECT_EQ(calls.served[0].parts, (std::vector<std::string>{"gh", "abcdef"}));
    EXPECT_EQ(calls.served[0].origin, kGranted);
    EXPECT_EQ(calls.served[0].label, "vorn");
    EXPECT_EQ(posts.uploads().waiting(), 0U);
}

// A spooled chunk is answered once the chunks before it are written, through the loop, never
// from the thread that wrote it; the call then gets the bytes from the spool.
TEST(BridgePosts, ASpooledChunkIsAnsweredOnTheLoop) {
    // Declared before posts, as is calls, so both are destroyed after it; the function given to
    // posts refers to this directory.
    test_support::ScratchDir dir;
    CallsFake calls;
    BridgePosts posts(
        calls, kGrants, [&] { return std::optional<std::string>(dir.path()); }, kSecret);
    std::vector<BridgeResponse> responses;
    PostBodyFake body("abc");
    // Calls serve() directly because the helper would run the loop at once, perhaps before the
    // writer thread had posted the answer.
    posts.serve({"POST", address("aa/0/3"), kGranted, "vorn"}, body,
                std::make_unique<AnswerFake>(responses));
    ASSERT_TRUE(calls.wait_for_posted());
    EXPECT_TRUE(responses.empty()) << "answered on the loop only";
    calls.run_posted();
    EXPECT_EQ(responses, (std::vector<BridgeResponse>{{Kind::Json, "null"}}));

    post(posts, calls, address("call"), kGranted, header(1, "invoke", "save") + "\naa\n{}");
    ASSERT_EQ(calls.served.size(), 1U);
    EXPECT_EQ(calls.served[0].parts, std::vector<std::string>{"abc"});
}

// A call its command drops unsettled is still answered, on the loop.
TEST(BridgePosts, ACallDroppedUnansweredIsAnsweredAnyway) {
    CallsFake calls;
    // Must be set before the post, as serve() reads it when the call arrives.
    calls.answer_calls = false;
    BridgePosts posts(calls, kGrants, {}, kSecret);
    const Posted posted =
        post(posts, calls, address("call"), kGranted, header(4, "invoke", "save") + "\n\n{}");
    // The envelope keeps the call's id, 4, so the page can match the failure to its request.
    EXPECT_EQ(posted.responses,
              (std::vector<BridgeResponse>{
                  {Kind::Json,
                   R"({"id":4,"ok":false,"error":"the call was dropped without an answer"})"}}));
}

}  // namespace
}  // namespace halvik::shell
