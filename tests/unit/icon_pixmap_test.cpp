/*
 * Checks the conversion of decoded image rows into a tightly packed ARGB byte sequence. Width,
 * height, rowstride and channel count describe how the source bytes are laid out, and the
 * converter must verify them against the byte count before reading. A description that does not
 * fit gives an empty result.
 */
#include "shell/icon_pixmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace halvik::shell {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Packs loose numbers into PixelRows so that each table row can be passed on directly.
std::vector<std::uint8_t> convert(int width, int height, int rowstride, int channels,
                                  const Bytes& bytes) {
    return argb32_from(PixelRows{width, height, rowstride, channels, bytes});
}

// Each pixel's alpha moves to the front; row padding is dropped; RGB pixels are opaque.
TEST(IconPixmap, ArgbFromDecodedRows) {
    const struct {
        const char* what;
        int width, height, rowstride, channels;
        Bytes bytes;
        Bytes expected;
    } cases[] = {
        {"one RGBA pixel", 1, 1, 4, 4, {0x10, 0x20, 0x30, 0x40}, {0x40, 0x10, 0x20, 0x30}},
        {"alpha is not premultiplied",
         2,
         1,
         8,
         4,
         {0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0x00, 0x80},
         {0x00, 0xff, 0x00, 0x00, 0x80, 0x00, 0xff, 0x00}},
        {"padded rows, the last one short",
         1,
         2,
         8,
         4,
         {1, 2, 3, 4, 0xee, 0xee, 0xee, 0xee, 5, 6, 7, 8},
         {4, 1, 2, 3, 8, 5, 6, 7}},
        {"RGB rows become opaque",
         2,
         2,
         8,
         3,
         {1, 2, 3, 4, 5, 6, 0xee, 0xee, 7, 8, 9, 10, 11, 12},
         {0xff, 1, 2, 3, 0xff, 4, 5, 6, 0xff, 7, 8, 9, 0xff, 10, 11, 12}},
    };
    // The final row may omit its padding: the one-pixel-wide case needs 8 + 4 = 12 bytes, not 16,
    // and the RGB case needs 8 + 6 = 14.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(convert(c.width, c.height, c.rowstride, c.channels, c.bytes), c.expected);
    }
}

TEST(IconPixmap, RowsThatDoNotDescribeTheirBytesGiveNothing) {
    const Bytes four(4, 0);
    const Bytes sixteen(16, 0);
    // The reference member bound to the temporary Bytes(15, 0) stays valid because brace
    // initialization extends the temporary's life to that of the array. That case needs 8 + 2 * 4
    // = 16 bytes and is one short.
    const struct {
        const char* what;
        int width, height, rowstride, channels;
        const Bytes& bytes;
    } cases[] = {
        {"no width", 0, 1, 4, 4, four},
        {"no height", 1, 0, 4, 4, four},
        {"negative size", -1, 1, 4, 4, four},
        {"two channels", 1, 1, 4, 2, four},
        {"rows shorter than their pixels", 2, 1, 4, 4, sixteen},
        {"negative rowstride", 1, 1, -4, 4, four},
        {"fewer bytes than rows", 2, 2, 8, 4, four},
        {"the last row cut short", 2, 2, 8, 4, Bytes(15, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(convert(c.width, c.height, c.rowstride, c.channels, c.bytes).empty());
    }
}

}  // namespace
}  // namespace halvik::shell
