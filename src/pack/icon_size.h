// How large an image the packer decodes. Its header says how large the image is before any pixel
// is decoded, and a few bytes can claim any size (a 130-byte SVG of 30000 by 30000, a 3.5 MB PNG
// of zeros), so the size is judged there: a raster image is decoded at its own size only up to
// kLargestDecodedEdge a side (a 64 MiB square at most), and a scalable one is drawn no larger
// than the largest icon.
#pragma once

#include "util/result.h"

namespace halvik::pack {

inline constexpr int kLargestDecodedEdge = 4096;
inline constexpr int kLargestIconEdge = 512;

struct DecodeSize {
    int width = 0;
    int height = 0;
    bool operator==(const DecodeSize&) const = default;
};

// The size to decode an image that says it is `width` by `height` at: a raster image's own
// size; a scalable image's own size, or fitted within kLargestIconEdge when larger (its aspect
// kept, no side under 1). Failure text (without the image's name): why it is not decoded.
Result<DecodeSize> decode_size(int width, int height, bool scalable);

}  // namespace halvik::pack
