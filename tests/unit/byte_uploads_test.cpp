/*
 * Drives the store that gathers an upload's bytes from posted chunks until a command call claims
 * them. Chunks go in through post(), which uses paths built by address() and checks that the
 * sender is released; take() then hands the bytes over, or expire() drops them. The tests watch
 * the store through held(), waiting() and next_expiry(), and pass the time in as an argument, so
 * no test waits for a real expiry. Spooling tests also count this process's unnamed open files
 * through /proc/self/fd, which ties them to Linux.
 */
#include "shell/byte_uploads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.h"

namespace halvik::shell {
namespace {

// Has the shape random_upload_secret() gives, 32 lower-case hex digits, so refusals in these tests
// come from the changed part of a path and not from an odd secret.
constexpr const char* kSecret = "00112233445566778899aabbccddeeff";
constexpr const char* kOrigin = "https://excalidraw.com";

// Builds the path a chunk is posted to: address("ab12", 3, 6) is "/<secret>/ab12/3/6", the chunk
// that starts at byte 3 of an upload of 6 bytes. The chunk's own length is not in the path; the
// store has it from the bytes themselves.
std::string address(const std::string& id, std::size_t offset, std::size_t total,
                    const std::string& secret = kSecret) {
    return "/" + secret + "/" + id + "/" + std::to_string(offset) + "/" + std::to_string(total);
}

Bytes bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// Files this process holds open in `dir` without a name there: the spools of uploads.
std::size_t unnamed_files_in(const std::filesystem::path& dir) {
    std::size_t count = 0;
    // Each entry is a symbolic link to what the descriptor has open. For a file made without a
    // name, Linux reports the directory followed by "/#" and the inode number, which is what the
    // prefix test below looks for.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code gone;
        // A descriptor can close on a spool thread between the listing and this read. The error
        // code turns that into a skipped entry where the throwing overload would end the test.
        const auto target = std::filesystem::read_symlink(fd.path(), gone).string();
        if (!gone && target.starts_with(dir.string() + "/#")) ++count;
    }
    return count;
}

// A spool's file closes once the chunk being written is done: waits a bounded while for it.
std::size_t settled_unnamed_files_in(const std::filesystem::path& dir, std::size_t expected) {
    // Polls at most 1000 times with 10 ms between, so about ten seconds; a count that is already
    // right costs no sleep.
    for (int i = 0; i < 1000 && unnamed_files_in(dir) != expected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Counts once more, so that after a timeout the failed expectation shows the real number of
    // files.
    return unnamed_files_in(dir);
}

// Posts a chunk as the channel does; a chunk that is taken lets the sender go on once (a spooled
// one from the spool's thread), a refused one never.
Status post(ByteUploads& uploads, const std::string& path, std::string_view origin,
            std::string_view chunk,
            ByteUploads::Clock::time_point now = ByteUploads::Clock::now()) {
    // Shared with the callback, because a spool thread may run it after this function has given up
    // waiting; a promise on the stack would be gone by then. A second call of the callback would
    // make set_value() throw, so "once" is checked too.
    auto answered = std::make_shared<std::promise<void>>();
    auto answer = answered->get_future();
    Status taken = uploads.receive(
        path, origin, Chunk(chunk.begin(), chunk.end()), [answered] { answered->set_value(); },
        now);
    // A taken chunk gets up to ten seconds for its answer to come from another thread. A refused
    // one gets no wait: the future is only asked whether it is ready at this moment, and it must
    // not be.
    const auto wait = taken ? std::chrono::seconds(10) : std::chrono::seconds(0);
    EXPECT_EQ(answer.wait_for(wait) == std::future_status::ready, taken.ok());
    return taken;
}

TEST(ByteUploads, ChunksInOrderMakeTheBytesOfTheCall) {
    ByteUploads uploads(kSecret);
    ASSERT_TRUE(post(uploads, address("ab12", 0, 6), kOrigin, "abc"));
    ASSERT_TRUE(post(uploads, address("ab12", 3, 6), kOrigin, "def"));
    // Both chunks belong to one upload with a declared total of 6, so the count is 6 and not a sum
    // of totals.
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
    // Each row has its own reason for refusal. For example, "past the end" brings 3 bytes from
    // offset 0 to an upload declared as 2, and the last row declares one byte more than the
    // default limit for an origin while sending only 3, so the declared total alone decides.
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
        {"more than an origin may hold",
         address("ab12", 0, static_cast<std::size_t>(UploadLimits{}.bytes_per_origin) + 1), "abc"},
    };
    // A fresh store for each row, so that what one row leaves behind cannot cause the next row's
    // refusal.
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
    // After "abc" the only fitting chunk starts at 3, has total 6 and comes from the same origin.
    // Each row breaks one of these. The two bytes sent would fit within the declared total in
    // every row (4 + 2 = 6, 0 + 2 = 2, 3 + 2 = 5), so length is never the cause.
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
        // The refusal also drops the three bytes already accepted: the room is given back and the
        // id can no longer be taken, even by the origin that began the upload.
        EXPECT_EQ(uploads.held(), 0U) << c.label;
        EXPECT_FALSE(uploads.take("ab12", kOrigin)) << c.label;
    }
}

// What waits for its calls is bounded per origin and in all, in uploads (each an open file) and
// in bytes: an origin that fills its own room leaves the others theirs, a first chunk beyond the
// bounds stores nothing, and a claimed upload gives its room back.
TEST(ByteUploads, BoundsWhatWaitsPerOriginAndInAll) {
    constexpr const char* kOther = "https://other.example";
    // Neither limit in all can be reached by one origin alone: it stops at 2 of 3 uploads and at
    // 10 of 15 bytes, which leaves at least one upload and five bytes to others.
    const UploadLimits limits{
        .uploads_per_origin = 2, .uploads = 3, .bytes_per_origin = 10, .bytes = 15};
    struct Step {
        const char* id;
        const char* origin;
        std::size_t total;
        bool taken;
    };
    struct Case {
        const char* label;
        std::vector<Step> steps;
    };
    // The limits are inclusive. In "bytes per origin", 6 + 5 = 11 is refused but 6 + 4 = 10 fits,
    // and the other origin's 5 then makes exactly 15. In "uploads in all", a2 is refused although
    // its origin holds just one upload, because a1, b1 and b2 already make three.
    const Case cases[] = {
        {"uploads per origin",
         {{"a1", kOrigin, 1, true},
          {"a2", kOrigin, 1, true},
          {"a3", kOrigin, 1, false},
          {"b1", kOther, 1, true}}},
        {"uploads in all",
         {{"a1", kOrigin, 1, true},
          {"b1", kOther, 1, true},
          {"b2", kOther, 1, true},
          {"a2", kOrigin, 1, false}}},
        {"bytes per origin",
         {{"a1", kOrigin, 6, true},
          {"a2", kOrigin, 5, false},
          {"a3", kOrigin, 4, true},
          {"b1", kOther, 5, true}}},
        {"bytes in all",
         {{"a1", kOrigin, 10, true}, {"b1", kOther, 6, false}, {"b2", kOther, 5, true}}},
        {"one upload larger than an origin may hold", {{"a1", kOrigin, 11, false}}},
    };
    for (const auto& c : cases) {
        // Declared before the store, so it is destroyed after it and the spool files are closed
        // before their directory goes.
        test_support::ScratchDir dir;
        ByteUploads uploads(
            kSecret, [&] { return std::optional<std::string>(dir.path()); }, limits);
        std::size_t taken = 0;
        for (const auto& step : c.steps) {
            const auto held = uploads.held();
            // Sends one byte whatever the total, so the byte limits are seen to work on what an
            // upload declares and not on what has arrived. An upload of total 1 is complete at
            // once and still counts as waiting until it is claimed.
            const Status posted = post(uploads, address(step.id, 0, step.total), step.origin, "x");
            EXPECT_EQ(posted.ok(), step.taken) << c.label << ", " << step.id;
            if (posted) {
                ++taken;
            } else {
                EXPECT_EQ(uploads.held(), held) << c.label << ", " << step.id;
            }
        }
        EXPECT_EQ(uploads.waiting(), taken) << c.label;
        // No settling is needed for files being opened: post() has returned only after the chunk
        // was answered. Equality also shows that refused uploads opened no file.
        EXPECT_EQ(unnamed_files_in(dir.path()), taken) << c.label;
    }

    // An empty directory callback keeps the bytes in memory; the same limits hold there.
    ByteUploads uploads(kSecret, {}, limits);
    ASSERT_TRUE(post(uploads, address("a1", 0, 1), kOrigin, "x"));
    ASSERT_TRUE(post(uploads, address("a2", 0, 9), kOrigin, "x"));
    // Over both limits of the origin: it would be the third upload, and 1 + 9 + 1 = 11 bytes.
    EXPECT_FALSE(post(uploads, address("a3", 0, 1), kOrigin, "x"));
    EXPECT_EQ(uploads.waiting_from(kOrigin), 2U);
    // Counts declared totals, 1 + 9, though only two bytes have arrived.
    EXPECT_EQ(uploads.held_from(kOrigin), 10U);
    // Leaves one upload of 9 bytes, so a3 with its single byte brings the origin back to exactly 2
    // uploads and 10 bytes.
    ASSERT_TRUE(uploads.take("a1", kOrigin));
    EXPECT_TRUE(post(uploads, address("a3", 0, 1), kOrigin, "x")) << "room given back";
}

TEST(ByteUploads, OnlyAWholeUploadOfTheCallersOriginIsHandedOver) {
    ByteUploads uploads(kSecret);
    ASSERT_TRUE(post(uploads, address("aa", 0, 6), kOrigin, "abc"));
    // Asking too early is not a harmless probe: the refused take ends the upload, as the final
    // held() shows.
    EXPECT_FALSE(uploads.take("aa", kOrigin)) << "incomplete";
    ASSERT_TRUE(post(uploads, address("bb", 0, 3), kOrigin, "abc"));
    EXPECT_FALSE(uploads.take("bb", "https://evil.example")) << "another origin's";
    EXPECT_FALSE(uploads.take("bb", kOrigin)) << "gone after a refused take";
    EXPECT_FALSE(uploads.take("cc", kOrigin)) << "never posted";
    // Covers "aa" as well: had the refused take left it waiting, its declared 6 bytes would still
    // be counted here.
    EXPECT_EQ(uploads.held(), 0U);
}

TEST(ByteUploads, UnclaimedUploadsExpire) {
    ByteUploads uploads(kSecret);
    const auto start = ByteUploads::Clock::now();
    ASSERT_TRUE(post(uploads, address("aa", 0, 3), kOrigin, "abc", start));
    ASSERT_TRUE(post(uploads, address("bb", 0, 6), kOrigin, "abc", start));
    const auto later = start + ByteUploads::kExpiry + std::chrono::seconds(1);
    // In step and from the right origin, so only the time can refuse it. The same call clears out
    // "aa" too, which is why nothing is held afterwards.
    EXPECT_FALSE(post(uploads, address("bb", 3, 6), kOrigin, "def", later));
    EXPECT_EQ(uploads.held(), 0U);
    EXPECT_FALSE(uploads.take("aa", kOrigin, later));
}

// Uploads expire when they are due, whether or not anything else arrives, and an expired upload's
// file goes at once; a chunk that arrives puts its upload's end off.
TEST(ByteUploads, UploadsExpireWhenDueAndTheirFilesGoWithThem) {
    test_support::ScratchDir dir;
    ByteUploads uploads(kSecret, [&] { return std::optional<std::string>(dir.path()); });
    EXPECT_FALSE(uploads.next_expiry());
    const auto start = ByteUploads::Clock::now();
    const auto later = start + std::chrono::seconds(10);
    ASSERT_TRUE(post(uploads, address("aa", 0, 6), kOrigin, "abc", start));
    ASSERT_TRUE(post(uploads, address("bb", 0, 6), kOrigin, "abc", later));
    // The earliest end among the waiting uploads: "aa" is due ten seconds before "bb".
    EXPECT_EQ(uploads.next_expiry(), start + ByteUploads::kExpiry);
    EXPECT_EQ(unnamed_files_in(dir.path()), 2U);

    // One millisecond early ends nothing, while the exact moment below does: an upload is expired
    // once the time reaches its due point, not only when it has passed it.
    uploads.expire(start + ByteUploads::kExpiry - std::chrono::milliseconds(1));
    EXPECT_EQ(uploads.waiting(), 2U);
    uploads.expire(start + ByteUploads::kExpiry);
    EXPECT_EQ(uploads.waiting(), 1U);
    // What remains is "bb", counted with its declared 6 bytes although 3 have arrived.
    EXPECT_EQ(uploads.held(), 6U);
    EXPECT_EQ(settled_unnamed_files_in(dir.path(), 1), 1U);
    EXPECT_EQ(uploads.next_expiry(), later + ByteUploads::kExpiry);

    // The chunk moves the end of "bb" from later + kExpiry to resumed + kExpiry, so expiring at
    // the old time must leave it. It also completes the upload (3 + 3 = 6), and a complete upload
    // nobody claims still expires.
    const auto resumed = later + std::chrono::seconds(30);
    ASSERT_TRUE(post(uploads, address("bb", 3, 6), kOrigin, "def", resumed));
    uploads.expire(later + ByteUploads::kExpiry);
    EXPECT_EQ(uploads.waiting(), 1U);
    EXPECT_EQ(uploads.next_expiry(), resumed + ByteUploads::kExpiry);
    uploads.expire(resumed + ByteUploads::kExpiry);
    EXPECT_EQ(uploads.waiting(), 0U);
    EXPECT_FALSE(uploads.next_expiry());
    EXPECT_EQ(settled_unnamed_files_in(dir.path(), 0), 0U);
}

// Many uploads spooling at once share a few writing threads, and each still gets its own bytes
// in order.
TEST(ByteUploads, SpoolsShareAFewThreads) {
    test_support::ScratchDir dir;
    ByteUploads uploads(kSecret, [&] { return std::optional<std::string>(dir.path()); });
    constexpr int kUploads = 30;
    // 65536 bytes for the first chunk. The second is always three characters, "100" to "129", so
    // every upload has the same total but an ending of its own that would betray bytes written to
    // the wrong file.
    const std::string first(1 << 16, 'a');
    auto id = [](int i) { return "f" + std::to_string(i); };
    // All first chunks go in before any second one, so 30 uploads are open together and the bound
    // on threads is really put to the test.
    for (int i = 0; i < kUploads; ++i)
        ASSERT_TRUE(post(uploads, address(id(i), 0, first.size() + 3), kOrigin, first));
    EXPECT_LE(uploads.spool_threads(), ByteUploads::kSpoolThreads);
    for (int i = 0; i < kUploads; ++i) {
        const std::string last = std::to_string(100 + i);
        ASSERT_TRUE(post(uploads, address(id(i), first.size(), first.size() + 3), kOrigin, last));
    }
    EXPECT_LE(uploads.spool_threads(), ByteUploads::kSpoolThreads);
    for (int i = 0; i < kUploads; ++i) {
        auto taken = uploads.take(id(i), kOrigin);
        ASSERT_TRUE(taken) << taken.error();
        // Gives the whole content as one buffer, so the comparison does not depend on where the
        // bytes were kept.
        auto bytes = taken->take_bytes();
        ASSERT_TRUE(bytes) << bytes.error();
        EXPECT_EQ(*bytes, bytes_of(first + std::to_string(100 + i)));
    }
}

// With a spool directory the bytes go into an unnamed file there as they arrive: the directory
// shows nothing until a command names the file, and nothing at all for uploads that end unclaimed
// or refused. A directory that cannot spool leaves the bytes in memory.
TEST(ByteUploads, SpooledUploadsLeaveNothingBehindUnlessKept) {
    test_support::ScratchDir dir;
    const auto start = ByteUploads::Clock::now();
    {
        // The inner block ends the store before the directory is listed, so the listing shows what
        // outlives it.
        ByteUploads uploads(kSecret, [&] { return std::optional<std::string>(dir.path()); });
        ASSERT_TRUE(post(uploads, address("aa", 0, 6), kOrigin, "abc", start));
        ASSERT_TRUE(post(uploads, address("aa", 3, 6), kOrigin, "def", start));
        ASSERT_TRUE(post(uploads, address("bb", 0, 6), kOrigin, "abc", start));
        ASSERT_TRUE(post(uploads, address("cc", 0, 3), kOrigin, "abc", start));
        auto taken = uploads.take("aa", kOrigin, start);
        ASSERT_TRUE(taken) << taken.error();
        ASSERT_TRUE(taken->spool);
        // The bytes are in one place only: with a spool the memory buffer stays empty.
        EXPECT_TRUE(taken->bytes.empty());
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
        // The spool is finished, and the result checked, before keep_as() gives the file a name in
        // the directory and returns the path to read it by.
        ASSERT_TRUE(taken->spool->finish());
        const auto kept = taken->spool->keep_as(dir.path(), "kept.bin");
        ASSERT_TRUE(kept) << kept.error();
        EXPECT_EQ(test_support::ScratchDir::read(*kept), "abcdef");

        // "cc" is complete, so the origin is the only reason for this refusal, and it ends the
        // upload. "bb" below is taken after its expiry. Neither may leave a file.
        EXPECT_FALSE(uploads.take("cc", "https://evil.example", start));
        const auto later = start + ByteUploads::kExpiry + std::chrono::seconds(1);
        EXPECT_FALSE(uploads.take("bb", kOrigin, later));
        EXPECT_EQ(uploads.held(), 0U);
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"kept.bin"});

    // The subdirectory is never created, so no spool file can be opened in it. The chunk is
    // accepted all the same and take() returns it in bytes.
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
    EXPECT_TRUE(is_ask_address("/" + one + "/ask", uploads));
    EXPECT_TRUE(is_bridge_address("/" + one + "/ab12/0/3", uploads));
    // Near misses for the prefix "/<secret>/": no slash after the secret, none before it, one
    // character too many, another secret, and no secret at all.
    for (const std::string& other : {"/" + one, one + "/ab12/0/3", "/" + one + "x/call",
                                     "/" + std::string(32, '0') + "/call", std::string("/call")})
        EXPECT_FALSE(is_bridge_address(other, uploads)) << other;
    // The two kinds exclude each other, though both lie under the same secret.
    EXPECT_FALSE(is_call_address("/" + one + "/ask", uploads));
    EXPECT_FALSE(is_ask_address("/" + one + "/call", uploads));
    // A call address must match as a whole: a trailing slash, a segment in between, a shortened
    // secret or word, or a lost slash is enough to reject it.
    for (const std::string& other :
         {"/" + one + "/call/", "/" + one + "/x/call", "/" + one.substr(1) + "/call",
          std::string("/call"), one + "/call", "/" + one + "/cal", "/" + one + "call",
          "/" + std::string(32, '0') + "/call"})
        EXPECT_FALSE(is_call_address(other, uploads)) << other;
}

}  // namespace
}  // namespace halvik::shell
