/*
 * Checks the choice of decoding dimensions from the size an image header claims. Raster images
 * keep their size or are refused when an edge passes 4096, while scalable ones are shrunk to fit
 * 512x512. The outcome is either a size or an error text.
 */
#include "pack/icon_size.h"

#include <gtest/gtest.h>

#include <vector>

namespace halvik::pack {
namespace {

TEST(IconSize, ImagesAreDecodedWithinBoundsFromTheSizeTheirHeaderClaims) {
    struct Case {
        int width;
        int height;
        bool scalable;
        DecodeSize decoded;
    };
    // Shrinking rounds to the nearest pixel: 1000x3000 gives 1000 * 512 / 3000 = 170.67, so 171.
    // An edge that would round to zero stays at 1, as with 2147483647x1, whose width also demands
    // arithmetic that does not overflow an int.
    const std::vector<Case> cases{
        {16, 16, false, {16, 16}},
        {512, 256, false, {512, 256}},
        {4096, 4096, false, {4096, 4096}},
        {4096, 1, false, {4096, 1}},
        {48, 48, true, {48, 48}},
        {512, 512, true, {512, 512}},
        // A drawing is drawn as large as the largest icon needs, its aspect kept.
        {30000, 30000, true, {512, 512}},
        {513, 513, true, {512, 512}},
        {30000, 15000, true, {512, 256}},
        {1000, 3000, true, {171, 512}},
        {2147483647, 1, true, {512, 1}},
    };
    for (const Case& c : cases) {
        const auto decoded = decode_size(c.width, c.height, c.scalable);
        ASSERT_TRUE(decoded) << c.width << "x" << c.height << ": " << decoded.error();
        EXPECT_EQ(*decoded, c.decoded) << c.width << "x" << c.height;
    }
}

TEST(IconSize, RasterImagesLargerThanTheBoundAreNotDecoded) {
    struct Case {
        int width;
        int height;
        bool scalable;
        const char* error;
    };
    // The bound holds for each edge, not the area, so 4097x16 is refused although it has few
    // pixels. Empty or negative sizes are refused for scalable images too.
    const std::vector<Case> cases{
        {30000, 30000, false,
         "it is 30000x30000 pixels, larger than the 4096x4096 the packer reads"},
        {4097, 16, false, "it is 4097x16 pixels, larger than the 4096x4096 the packer reads"},
        {16, 65535, false, "it is 16x65535 pixels, larger than the 4096x4096 the packer reads"},
        {0, 16, false, "its size 0x16 is empty"},
        {16, -1, true, "its size 16x-1 is empty"},
    };
    for (const Case& c : cases) {
        const auto decoded = decode_size(c.width, c.height, c.scalable);
        ASSERT_FALSE(decoded) << c.width << "x" << c.height;
        EXPECT_EQ(decoded.error(), c.error);
    }
}

}  // namespace
}  // namespace halvik::pack
