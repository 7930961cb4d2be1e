// PNG files made in memory for tests: a square of one colour, and a blank image whose header
// claims any size while its data stays small (an image bomb: 30000 by 30000 pixels is about
// 110 KB here and gigabytes once decoded).
#pragma once

#include <cstdint>
#include <string>

namespace halvik::e2e {

// `width` by `height` pixels of `rgb` (0xRRGGBB), opaque, 8 bits a channel.
std::string solid_png(int width, int height, std::uint32_t rgb);

// `width` by `height` black pixels, one bit each.
std::string blank_png(int width, int height);

}  // namespace halvik::e2e
