#include "shell/byte_uploads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "scratch_dir.h"

namespace halvik::shell {
namespace {

constexpr const char* kSecret = "00112233445566778899aabbccddeeff";
constexpr const char* kOrigin = "https://excalidraw.com";

std::string address(const std::string& id, std::size_t offset, std::size_t total,
                    const std::string& secret = kSecret) {
    return "/" + secret + "/" + id + "/" + std::to_string(offset) + "/" + std::to_string(total);
}

Bytes bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// Posts a chunk as the channel does; a chunk that is taken lets the sender go on once (a spooled
// one from the spool's thread), a refused one never.
Status post(ByteUploads& uploads, const std::string& path, std::string_view origin,
            std::string_view chunk,
            ByteUploads::Clock::time_point now = ByteUploads::Clock::now()) {
    auto answered = std::make_shared<std::promise<void>>();
    auto answer = answered->get_future();
    Status taken = uploads.receive(
        path, origin, Chunk(chunk.begin(), chunk.end()), [answered] { answered->set_value(); },
        now);
    const auto wait = taken ? std::chrono::seconds(10) : std::chrono::seconds(0);
    EXPECT_EQ(answer.wait_for(wait) == std::future_status::ready, taken.ok());
    return taken;
}

TEST(ByteUploads, ChunksInOrderMakeTheBytesOfTheCall) {
    ByteUploads uploads(kSecret);
    ASSERT_TRUE(post(uploads, address("ab12", 0, 6), kOrigin, "abc"));
    ASSERT_TRUE(post(uploads, address("ab12", 3, 6), kOrigin, "def"));
    EXPECT_EQ(uploads.held(), 6U);
    const auto taken = uploads.take("ab12", kOrigin);
    ASSERT_TRUE(taken) << taken.error();
    EXPECT_FALSE(taken->spool) << "no spool directory given";
    EXPECT_EQ(taken->bytes, bytes_of("abcdef"));
    EXPECT_EQ(uploads.held(), 0U);
    EXPECT_FALSE(uploads.take("ab12", kOrigin)) << "taken once only";
}

TEST(ByteUploads, RefusesChunksThatDoNotBelong) {
    struct Case {
        const char* label;
        std::string path;
        std::string chunk;
    };
    const Case cases[] = {
        {"wrong secret", address("ab12", 0, 3, "ffffffffffffffffffffffffffffffff"), "abc"},
        {"no secret", "/ab12/0/3", "abc"},
        {"secret prefix only", address("ab12", 0, 3, "0011"), "abc"},
        {"upper-case id", address("AB12", 0, 3), "abc"},
        {"id with a dot", address("ab.12", 0, 3), "abc"},
        {"negative offset", "/" + std::string(kSecret) + "/ab12/-1/3", "abc"},
        {"extra segment", address("ab12", 0, 3) + "/x", "abc"},
        {"past the end", address("ab12", 0, 2), "abc"},
        {"empty chunk", address("ab12", 0, 3), ""},
        {"later chunk of an unknown upload", address("ab12", 3, 6), "abc"},
        {"more than all uploads may hold",
         address("ab12", 0, static_cast<std::size_t>(ByteUploads::kMaxHeld) + 1), "abc"},
    };
    for (const auto& c : cases) {
        ByteUploads uploads(kSecret);
        EXPECT_FALSE(post(uploads, c.path, kOrigin, c.chunk)) << c.label;
        EXPECT_EQ(uploads.held(), 0U) << c.label;
    }
}

TEST(ByteUploads, AChunkOutOfStepEndsItsUpload) {
    struct Case {
        const char* label;
        std::string path;
        const char* origin;
    };
    const Case cases[] = {
        {"skips bytes", address("ab12", 4, 6), kOrigin},
        {"repeats bytes", address("ab12", 0, 6), kOrigin},
        {"other total", address("ab12", 3, 7), kOrigin},
        {"other origin", address("ab12", 3, 6), "https://evil.example"},
    };
    for (const auto& c : cases) {
        ByteUploads uploads(kSecret);
        ASSERT_TRUE(post(uploads, address("ab12", 0, 6), kOrigin, "abc"));
        EXPECT_FALSE(post(uploads, c.path, c.origin, "de")) << c.label;
        EXPECT_EQ(uploads.held(), 0U) << c.label;
        EXPECT_FALSE(uploads.take("ab12", kOrigin)) << c.label;
    }
}

TEST(ByteUploads, OnlyAWholeUploadOfTheCallersOriginIsHandedOver) {
    ByteUploads uploads(kSecret);
    ASSERT_TRUE(post(uploads, address("aa", 0, 6), kOrigin, "abc"));
    EXPECT_FALSE(uploads.take("aa", kOrigin)) << "incomplete";
    ASSERT_TRUE(post(uploads, address("bb", 0, 3), kOrigin, "abc"));
    EXPECT_FALSE(uploads.take("bb", "https://evil.example")) << "another origin's";
    EXPECT_FALSE(uploads.take("bb", kOrigin)) << "gone after a refused take";
    EXPECT_FALSE(uploads.take("cc", kOrigin)) << "never posted";
    EXPECT_EQ(uploads.held(), 0U);
}

TEST(ByteUploads, UnclaimedUploadsExpire) {
    ByteUploads uploads(kSecret);
    const auto start = ByteUploads::Clock::now();
    ASSERT_TRUE(post(uploads, address("aa", 0, 3), kOrigin, "abc", start));
    ASSERT_TRUE(post(uploads, address("bb", 0, 6), kOrigin, "abc", start));
    const auto later = start + ByteUploads::kExpiry + std::chrono::seconds(1);
    EXPECT_FALSE(post(uploads, address("bb", 3, 6), kOrigin, "def", later));
    EXPECT_EQ(uploads.held(), 0U);
    EXPECT_FALSE(uploads.take("aa", kOrigin, later));
}

// With a spool directory the bytes go into an unnamed file there as they arrive: the directory
// shows nothing until a command names the file, and nothing at all for uploads that end unclaimed
// or refused. A directory that cannot spool leaves the bytes in memory.
TEST(ByteUploads, SpooledUploadsLeaveNothingBehindUnlessKept) {
    test_support::ScratchDir dir;
    const auto start = ByteUploads::Clock::now();
    {
        ByteUploads uploads(kSecret, [&] { return std::optional<std::string>(dir.path()); });
        ASSERT_TRUE(post(uploads, address("aa", 0, 6), kOrigin, "abc", start));
        ASSERT_TRUE(post(uploads, address("aa", 3, 6), kOrigin, "def", start));
        ASSERT_TRUE(post(uploads, address("bb", 0, 6), kOrigin, "abc", start));
        ASSERT_TRUE(post(uploads, address("cc", 0, 3), kOrigin, "abc", start));
        auto taken = uploads.take("aa", kOrigin, start);
        ASSERT_TRUE(taken) << taken.error();
        ASSERT_TRUE(taken->spool);
        EXPECT_TRUE(taken->bytes.empty());
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
        ASSERT_TRUE(taken->spool->finish());
        const auto kept = taken->spool->keep_as(dir.path(), "kept.bin");
        ASSERT_TRUE(kept) << kept.error();
        EXPECT_EQ(test_support::ScratchDir::read(*kept), "abcdef");

        EXPECT_FALSE(uploads.take("cc", "https://evil.example", start));
        const auto later = start + ByteUploads::kExpiry + std::chrono::seconds(1);
        EXPECT_FALSE(uploads.take("bb", kOrigin, later));
        EXPECT_EQ(uploads.held(), 0U);
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"kept.bin"});

    ByteUploads in_memory(kSecret, [&] { return std::optional<std::string>(dir / "missing"); });
    ASSERT_TRUE(post(in_memory, address("aa", 0, 3), kOrigin, "abc"));
    const auto taken = in_memory.take("aa", kOrigin);
    ASSERT_TRUE(taken) << taken.error();
    EXPECT_FALSE(taken->spool);
    EXPECT_EQ(taken->bytes, bytes_of("abc"));
}

TEST(ByteUploads, SecretsAreFreshHexAndMakeTheOnlyAddresses) {
    const auto one = random_upload_secret();
    EXPECT_EQ(one.size(), 32U);
    EXPECT_EQ(one.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(one, random_upload_secret());
    const ByteUploads uploads(one);
    EXPECT_EQ(bridge_base("halvik-bridge", uploads), "halvik-bridge://bridge/" + one + "/");
    EXPECT_TRUE(is_call_address("/" + one + "/call", uploads));
    for (const std::string& other :
         {"/" + one + "/call/", "/" + one + "/x/call", "/" + one.substr(1) + "/call",
          std::string("/call"), one + "/call", "/" + one + "/cal",
          "/" + std::string(32, '0') + "/call"})
        EXPECT_FALSE(is_call_address(other, uploads)) << other;
}

}  // namespace
}  // namespace halvik::shell
