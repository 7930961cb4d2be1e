/*
 * Checks the stored form of window states, the small helpers around it and the store that several
 * threads share. The codec turns a table of labelled records into bytes and back, and refuses a
 * damaged file as a whole instead of keeping its readable part. The helper tests cover default
 * records, number conversion and whether a window touches a monitor. The last test joins the
 * store, the codec and atomic file writing, with threads updating one table and reading the file
 * back while others write.
 */
#include "services/window_state/window_snapshot.h"

#include <gtest/gtest.h>

#include "monitor_at.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.h"
#include "util/files/atomic_file.h"
#include "util/files/regular_file.h"

namespace halvik {
namespace {

// Nearly all the numbers differ and the flags alternate, so that swapped fields would show in the
// comparisons.
const WindowSnapshot kSample{1200.5, 780, -10, 20, 3, -4, true, false, true, false};

TEST(WindowSnapshotCodec, OneRecordIsFiftySixBytesInTheFixedLayout) {
    // The size adds up as 8 bytes of record count, 8 of label length, 4 of label, 16 for two
    // doubles, 16 for four 32-bit integers and 4 for the flags.
    const std::string bytes = encode_snapshots({{"vorn", kSample}});
    ASSERT_EQ(bytes.size(), 56u);
    // The explicit length of 20 is needed because the text holds NUL bytes.
    const std::string expected_head("\x01\0\0\0\0\0\0\0\x04\0\0\0\0\0\0\0vorn", 20);
    EXPECT_EQ(bytes.substr(0, 20), expected_head);
    double width = 0;
    // The label's length shifts the fields to offsets that need not be aligned, so they are copied
    // out instead of read through a cast pointer. The width starts at 20 and x at 36, after both
    // doubles.
    std::memcpy(&width, bytes.data() + 20, 8);
    EXPECT_EQ(width, 1200.5);
    std::int32_t x = 0;
    std::memcpy(&x, bytes.data() + 36, 4);
    EXPECT_EQ(x, -10);
    EXPECT_EQ(bytes.substr(52), std::string("\x01\x00\x01\x00", 4));

    const auto decoded = decode_snapshots(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->at("vorn"), kSample);
}

TEST(WindowSnapshotCodec, MalformedFilesAreRefusedWhole) {
    // Each variant damages one thing in a valid file: a flag that is neither 0 nor 1, a label byte
    // that UTF-8 never uses, a label length of 100 with 40 bytes left, or a count raised through
    // its highest byte. The last must fail without room being reserved for that many records. The
    // shortened copies end inside the last flag bytes or inside the count.
    const std::string good = encode_snapshots({{"vorn", kSample}});
    std::string bad_bool = good;
    bad_bool[52] = 2;
    std::string bad_label = good;
    bad_label[16] = '\xff';
    std::string long_label = good;
    long_label[8] = 100;
    std::string huge_count = good;
    huge_count[7] = 0x7f;
    for (const auto& bytes : {good.substr(0, 55), good.substr(0, 7), bad_bool, bad_label,
                              long_label, huge_count, std::string()}) {
        EXPECT_FALSE(decode_snapshots(bytes)) << bytes.size();
    }
}

TEST(WindowSnapshotCodec, TrailingBytesIgnoredAndLaterDuplicateWins) {
    const WindowSnapshot later{1, 2, 3, 4, 5, 6, false, true, true, true};
    std::string bytes = encode_snapshots({{"vorn", kSample}});
    // The count is raised to 2 by hand, and the second record is added without the 8-byte count of
    // its own table. The same label then occurs twice, which encoding one table can't produce.
    bytes[0] = 2;
    bytes += encode_snapshots({{"vorn", later}}).substr(8);
    bytes += "trailing garbage";
    const auto decoded = decode_snapshots(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), 1u);
    EXPECT_EQ(decoded->at("vorn"), later);
    EXPECT_TRUE(decode_snapshots(std::string(8, '\0')));  // an empty table
}

TEST(WindowSnapshot, DefaultRecordIgnoresTheSignOfZero) {
    EXPECT_TRUE(WindowSnapshot{}.is_default());
    WindowSnapshot negative_zero;
    // Negative zero equals zero but has a different bit pattern, so a bytewise comparison of
    // records would fail here.
    negative_zero.width = -0.0;
    EXPECT_TRUE(negative_zero.is_default());
    WindowSnapshot hidden;
    hidden.visible = false;
    EXPECT_FALSE(hidden.is_default());
}

// Converting a double outside the target's range is undefined in C++, so values are clamped first.
// Fractions are cut off, not rounded: 1200.9 gives 1200.
TEST(WindowSnapshot, SaturatingConversion) {
    EXPECT_EQ(saturating_u32(1200.9), 1200u);
    EXPECT_EQ(saturating_u32(-5), 0u);
    EXPECT_EQ(saturating_u32(std::nan("")), 0u);
    EXPECT_EQ(saturating_u32(1e12), std::numeric_limits<std::uint32_t>::max());
}

TEST(CornerTest, FindsACornerOnTheMonitor) {
    const Monitor left = monitor_at(0, 0, 1920, 1080, 1.0);
    const Monitor right_hidpi = monitor_at(1920, 0, 2560, 1440, 2.0);
    struct Case {
        Monitor monitor;
        std::int32_t x, y;
        double width, height;
        bool holds;
    };
    // Positions are physical and sizes logical, so the monitor's scale decides how far a window
    // reaches. Left and top edges belong to a monitor, right and bottom ones don't: x 1920 is
    // already off a 1920-wide monitor.
    const Case cases[] = {
        {left, 100, 100, 1200, 780, true},        // top-left inside
        {left, -500, 100, 1200, 780, true},       // top-right inside
        {left, -500, -500, 1200, 780, true},      // bottom-right inside
        {left, 1000, -700, 1200, 780, true},      // bottom-left inside
        {left, 1920, 0, 100, 100, false},         // starts just past the right edge
        {left, -5000, -5000, 100, 100, false},    // far away
        {left, 0, 1080, 100, 100, false},         // just below
        {right_hidpi, 1000, 0, 600, 300, true},   // 600 logical = 1200 physical: reaches in
        {right_hidpi, 1000, 0, 400, 300, false},  // 800 physical: ends before 1920
    };
    for (const auto& c : cases) {
        EXPECT_EQ(has_corner_on(c.monitor, c.x, c.y, c.width, c.height), c.holds)
            << c.x << "," << c.y << " " << c.width << "x" << c.height;
    }
}

// Windows moving and saving from several threads at once, as the loop and a quit can: every
// write holds the table whole, so the file always decodes to a table of complete records, and the
// last one holds every window's last size.
TEST(WindowSnapshotStore, ConcurrentUpdatesAndSavesNeverTearARecord) {
    test_support::ScratchDir dir;
    const std::string path = dir.path().string() + "/.window-state";
    WindowSnapshotStore store;
    constexpr int kThreads = 6;
    constexpr int kRounds = 300;
    // One slot per thread, so the threads can report without a lock of their own.
    std::vector<std::string> errors(kThreads);
    {
        // The threads join when this scope ends, before the errors and the final file are read.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                const std::string label = "window-" + std::to_string(t);
                for (int round = 1; round <= kRounds && errors[t].empty(); ++round) {
                    // Encoding and writing happen inside the callback, together with the change.
                    // Done after it, an older table could be written over a newer one and lose
                    // another window's last size.
                    const Status saved = store.with_table([&](SnapshotTable& table) {
                        WindowSnapshot& record = table[label];
                        record.width = round;
                        record.height = round;
                        return write_file_atomically(path, encode_snapshots(table));
                    });
                    if (!saved) errors[t] = saved.error();
                    // Read outside the callback on purpose, so another thread may be replacing the
                    // file at this moment; the read must still find a complete one.
                    const auto bytes = read_regular_file(path, kStateFileReadLimit);
                    const auto decoded = bytes ? decode_snapshots(*bytes) : std::nullopt;
                    if (!decoded) errors[t] = "a torn file after round " + std::to_string(round);
                    // Both dimensions are set to the same round number, so a record where they
                    // differ was caught half updated.
                    for (const auto& [name, record] : decoded.value_or(SnapshotTable{}))
                        if (record.width != record.height) errors[t] = "a torn record of " + name;
                }
            });
        }
    }
    for (const auto& error : errors) EXPECT_EQ(error, "");
    const auto final_bytes = read_regular_file(path, kStateFileReadLimit);
    ASSERT_TRUE(final_bytes) << final_bytes.error();
    const auto final_table = decode_snapshots(*final_bytes);
    ASSERT_TRUE(final_table);
    ASSERT_EQ(final_table->size(), static_cast<std::size_t>(kThreads));
    // Each thread's last round wrote 300, so a smaller width means that a later write put back an
    // old record.
    for (const auto& [label, record] : *final_table) EXPECT_EQ(record.width, kRounds) << label;
}

}  // namespace
}  // namespace halvik
