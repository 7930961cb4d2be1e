// The tray icon in the form a StatusNotifierItem's IconPixmap carries it: ARGB32 in network byte
// order. Panels draw it as given, so no icon file and no icon theme are involved.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace halvik::shell {

// Pixels as an image decoder hands them over: rows of 8-bit RGB or RGBA samples, alpha not
// premultiplied, each row `rowstride` bytes after the one before (the last may be unpadded).
struct PixelRows {
    int width = 0;
    int height = 0;
    int rowstride = 0;
    int channels = 0;  // 3 (RGB) or 4 (RGBA)
    std::span<const std::uint8_t> bytes;
};

// The same pixels as A, R, G, B bytes each, row after row without padding; RGB pixels become
// opaque. Empty when `rows` does not describe its bytes.
std::vector<std::uint8_t> argb32_from(const PixelRows& rows);

// The sizes offered, in pixels square. Panels pick the one nearest to what they draw, and some
// take the largest and scale it down, so the largest stays small: two panel sizes at twice the
// scale.
inline constexpr std::array<int, 6> kIconPixmapSizes{16, 22, 24, 32, 48, 64};

}  // namespace halvik::shell
