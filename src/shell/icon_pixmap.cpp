/*
 * Checks that the described rows fit inside their bytes, then repacks each pixel with alpha first
 * and row padding dropped.
 */
#include "shell/icon_pixmap.h"

#include <cstddef>

namespace halvik::shell {

std::vector<std::uint8_t> argb32_from(const PixelRows& rows) {
    if (rows.width <= 0 || rows.height <= 0 || (rows.channels != 3 && rows.channels != 4))
        return {};
    const auto width = static_cast<std::size_t>(rows.width);
    const auto height = static_cast<std::size_t>(rows.height);
    const auto channels = static_cast<std::size_t>(rows.channels);
    const auto row_bytes = width * channels;
    // The sign is tested before the cast: a negative rowstride would become a huge size_t and pass
    // as wide enough.
    if (rows.rowstride < 0 || static_cast<std::size_t>(rows.rowstride) < row_bytes) return {};
    const auto stride = static_cast<std::size_t>(rows.rowstride);
    // The last row may lack padding: 2 by 2 RGB at rowstride 8 needs 8 * 1 + 6 = 14 bytes. Height
    // is at least 1 here, so height - 1 cannot wrap.
    if (rows.bytes.size() < stride * (height - 1) + row_bytes) return {};

    std::vector<std::uint8_t> argb;
    argb.reserve(width * height * 4);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* pixel = rows.bytes.data() + y * stride;
        for (std::size_t x = 0; x < width; ++x, pixel += channels) {
            argb.push_back(channels == 4 ? pixel[3] : 0xff);
            argb.push_back(pixel[0]);
            argb.push_back(pixel[1]);
            argb.push_back(pixel[2]);
        }
    }
    return argb;
}

}  // namespace halvik::shell
