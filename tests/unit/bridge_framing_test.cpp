/*
 * Checks the text formats of bridge posts and the reading beneath them, without a running bridge.
 * Raw bodies come from a fake that counts the bytes taken from it, so the tests pin how much is
 * read as well as what comes back. The parsers are then fed whole strings: a header line alone, a
 * header with a length, or a header with upload ids and a payload. The last tests cover the two
 * ends of a call, collecting the uploads it names and wrapping its reply.
 */
#include "shell/bridge_framing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "post_body_fake.h"

namespace halvik::shell {
namespace {

using test_support::PostBodyFake;

// The size is passed along with the pointer, so zero bytes inside the chunk survive and an empty
// chunk gives an empty string.
std::string text_of(const Chunk& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A body is read whole up to its limit and one byte more, whatever it declares and in whatever
// pieces the engine hands it over; a declared length beyond the limit is refused unread.
TEST(BridgeFraming, ReadsABodyUpToItsLimit) {
    struct Case {
        const char* label;
        std::string text;
        std::uint64_t declared;
        std::size_t piece;
        std::size_t limit;
        std::optional<std::string> read;  // nothing: refused
        std::size_t bytes_read;
    };
    const std::string long_text(100, 'x');
    // With a limit of 10, a text of 10 bytes comes back whole, while one of 100 comes back as its
    // first 11. That is still a successful read: the eleventh byte is what tells a caller that the
    // body was too long. Only a declared length, 11 against 10, makes the read itself fail.
    const Case cases[] = {
        {"empty", "", 0, 7, 10, "", 0},
        {"declared", "abcdef", 6, 100, 10, "abcdef", 6},
        {"undeclared, in pieces", "abcdefgh", 0, 3, 10, "abcdefgh", 8},
        {"declaring too little", "abcdefgh", 2, 3, 10, "abcdefgh", 8},
        {"exactly the limit", "abcdefghij", 0, 4, 10, "abcdefghij", 10},
        {"past the limit: a byte more, no further", long_text, 0, 4, 10, long_text.substr(0, 11),
         11},
        {"declaring more than the limit", "abc", 11, 4, 10, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        PostBodyFake body(c.text, c.declared, c.piece);
        const auto read = read_post_body(body, 2, c.limit);
        // Stops the test on a mismatch, because the comparison below dereferences the expected
        // text and a refused row has none.
        ASSERT_EQ(read.ok(), c.read.has_value()) << c.label;
        if (read) {
            EXPECT_EQ(text_of(*read), *c.read) << c.label;
        }
        EXPECT_EQ(body.bytes_read(), c.bytes_read) << c.label;
    }
    // Holds three bytes but declares 11, so the refusal rests on the declaration alone. The
    // message names the limit, not the declared length.
    PostBodyFake refused("abc", 11);
    EXPECT_EQ(read_post_body(refused, 2, 10).error(), "the post holds more than 10 bytes");
    PostBodyFake broken("abc");
    broken.break_it();
    EXPECT_EQ(read_post_body(broken, 2, 10).error(),
              "the post could not be read: the engine dropped it");
}

// Of a frame the bridge does not serve only the first line is read: never the rest, and never
// more than the limit when the line does not end.
TEST(BridgeFraming, ReadsTheFirstLineAndNoFurther) {
    struct Case {
        const char* label;
        std::string text;
        std::size_t piece;
        std::optional<std::string> line;
        // An upper bound rather than an exact count, which leaves the reader free to choose its
        // block size.
        std::size_t most_read;
    };
    const std::string rest(std::size_t{1} << 20, 'p');
    const std::string endless(std::size_t{1} << 20, 'h');
    // The shift binds tighter than the or, so 16 << 10 | 1 is 16384 | 1 = 16385, one byte past the
    // longest line accepted here. In pieces of 2, the seven bytes of "header\n" take four reads,
    // hence 8.
    const Case cases[] = {
        {"a line, then a large rest", "header\n" + rest, 1 << 20, "header", 1024},
        {"the line in pieces", "header\n" + rest, 2, "header", 8},
        {"an empty line", "\nrest", 1 << 20, "", 1024},
        {"no newline", "header", 1 << 20, std::nullopt, 6},
        {"no body", "", 1 << 20, std::nullopt, 0},
        {"a line longer than the limit", endless + "\n", 1 << 20, std::nullopt, 16 << 10 | 1},
        {"the line ends at the limit", std::string(16 << 10, 'h') + "\n" + rest, 1 << 20,
         std::string(16 << 10, 'h'), 32 << 10},
    };
    for (const auto& c : cases) {
        PostBodyFake body(c.text, 0, c.piece);
        // The result has two layers: the outer one says whether reading worked, the inner optional
        // whether a line ended. A missing newline is therefore an empty optional, not an error.
        const auto line = read_post_first_line(body, kMaxHeaderLine);
        ASSERT_TRUE(line) << c.label;
        EXPECT_EQ(*line, c.line) << c.label;
        EXPECT_LE(body.bytes_read(), c.most_read) << c.label;
    }
}

TEST(BridgeFraming, ParsesCallQuestions) {
    EXPECT_EQ(parse_call_question("{\"id\":7,\"kind\":\"invoke\",\"name\":\"x\"}\n300000000"),
              (CallQuestion{{"7", "invoke", "x"}, 300000000}));
    EXPECT_EQ(parse_call_question("{\"id\":1,\"kind\":\"access\",\"name\":\"\"}\n0"),
              (CallQuestion{{"1", "access", ""}, 0}));
    // The length must be plain digits up to the end of the text: a sign, a leading space or a
    // trailing newline spoils it. 18446744073709551616 is 2^64, one more than 64 bits hold, and is
    // refused rather than wrapped.
    for (const char* broken : {
             "",
             "{\"id\":7,\"kind\":\"invoke\",\"name\":\"x\"}",
             "{\"id\":7,\"kind\":\"invoke\",\"name\":\"x\"}\n",
             "{\"id\":7,\"kind\":\"invoke\",\"name\":\"x\"}\n-1",
             "{\"id\":7,\"kind\":\"invoke\",\"name\":\"x\"}\n+1",
             "{\"id\":7,\"kind\":\"invoke\",\"name\":\"x\"}\n 1",
             "{\"id\":7,\"kind\":\"invoke\",\"name\":\"x\"}\n1\n",
             "{\"id\":7,\"kind\":\"invoke\",\"name\":\"x\"}\n18446744073709551616",
             "{\"id\":7,\"kind\":\"invoke\"}\n1",
             "{\"id\":7}\n1",
         })
        EXPECT_FALSE(parse_call_question(broken)) << broken;
}

TEST(BridgeFraming, ParsesPostedCalls) {
    const RequestHeader header{"7", "invoke", "save"};
    const std::string line = R"({"id":7,"kind":"invoke","name":"save"})";
    struct Case {
        std::string text;
        std::optional<PostedCall> call;
    };
    // The text is cut at its first two newlines into header, upload ids and payload. The payload
    // is not checked as JSON, as "{}\n{}" shows; only a bad header makes the result empty.
    const Case cases[] = {
        {line + "\n\n{\"a\":1}", PostedCall{header, "", "{\"a\":1}"}},
        {line + "\nab12,cd34\n{\"a\":\"x\\ny\"}",
         PostedCall{header, "ab12,cd34", "{\"a\":\"x\\ny\"}"}},
        // The payload is everything after the second line, newlines and all.
        {line + "\n\n{}\n{}", PostedCall{header, "", "{}\n{}"}},
        // Short forms take nothing for what is missing.
        {line, PostedCall{header, "", ""}},
        {line + "\nab12", PostedCall{header, "ab12", ""}},
        {"", std::nullopt},
        {"\n\n{}", std::nullopt},
        {"{\"id\":\"7\",\"kind\":\"invoke\",\"name\":\"save\"}\n\n{}", std::nullopt},
        {"not json\n\n{}", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_posted_call(c.text), c.call) << c.text;
}

// A call's uploads are handed over in the order it names them, each once, and only the frame's
// own: the first that is missing fails the call.
TEST(BridgeFraming, TakesTheUploadsACallNames) {
    constexpr const char* kSecret = "00112233445566778899aabbccddeeff";
    constexpr const char* kOrigin = "https://excalidraw.com";
    // Sends an upload whole in a single chunk: the address gives offset 0 and a total equal to the
    // size of the bytes.
    const auto post = [&](ByteUploads& uploads, const std::string& id, std::string_view bytes) {
        const std::string path =
            "/" + std::string(kSecret) + "/" + id + "/0/" + std::to_string(bytes.size());
        return uploads.receive(path, kOrigin, Chunk(bytes.begin(), bytes.end()), [] {});
    };
    struct Case {
        const char* ids;
        const char* origin;
        std::optional<std::vector<std::string>> parts;  // nothing: the call fails
    };
    // In "aa,aa" the first take uses the upload up, so the second finds nothing. A trailing comma
    // is ignored, but a leading one names an empty id and fails.
    const Case cases[] = {
        {"", kOrigin, std::vector<std::string>{}},
        {"aa", kOrigin, std::vector<std::string>{"one"}},
        {"bb,aa", kOrigin, std::vector<std::string>{"two", "one"}},
        {"aa,aa", kOrigin, std::nullopt},
        {"aa,cc", kOrigin, std::nullopt},
        {"aa,", kOrigin, std::vector<std::string>{"one"}},
        {",aa", kOrigin, std::nullopt},
        {"aa", "https://evil.example", std::nullopt},
    };
    for (const auto& c : cases) {
        // Made afresh for each row, since taking removes uploads and would change what the next
        // row finds.
        ByteUploads uploads(kSecret);
        ASSERT_TRUE(post(uploads, "aa", "one"));
        ASSERT_TRUE(post(uploads, "bb", "two"));
        auto parts = take_parts(uploads, c.ids, c.origin);
        ASSERT_EQ(parts.ok(), c.parts.has_value()) << c.ids;
        if (!parts) continue;
        std::vector<std::string> taken;
        for (auto& part : *parts) {
            auto bytes = part.take_bytes();
            ASSERT_TRUE(bytes) << c.ids;
            taken.emplace_back(bytes->begin(), bytes->end());
        }
        EXPECT_EQ(taken, *c.parts) << c.ids;
    }
}

TEST(BridgeFraming, RepliesAreEnvelopesOfTheCallsId) {
    // The id and the value are pasted in as JSON text, without quoting: "7" becomes the number 7,
    // and an error message must arrive already quoted. The flag picks between the members "value"
    // and "error".
    EXPECT_EQ(reply_envelope("7", true, "null"), R"({"id":7,"ok":true,"value":null})");
    EXPECT_EQ(reply_envelope("8", true, R"({"a":[1]})"), R"({"id":8,"ok":true,"value":{"a":[1]}})");
    EXPECT_EQ(reply_envelope("9", false, R"("not allowed: x")"),
              R"({"id":9,"ok":false,"error":"not allowed: x"})");
}

}  // namespace
}  // namespace halvik::shell
