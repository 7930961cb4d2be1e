/*
 * Settles the pixel size an image is decoded at from its declared width and height. Empty sizes
 * fail first; then a scalable image is shrunk to fit, while an oversized raster one is refused.
 */
#include "pack/icon_size.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace halvik::pack {

Result<DecodeSize> decode_size(int width, int height, bool scalable) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width <= 0 || height <= 0) return fail("its size " + size + " is empty");
    if (scalable) {
        // Scaling both sides by the longer one keeps the aspect: 2000x1000 becomes 512x256.
        const int longest = std::max(width, height);
        if (longest <= kLargestIconEdge) return DecodeSize{width, height};
        const auto fitted = [&](int edge) {
            // Sixty-four bits because edge * 512 overflows int from 4194304 up; adding longest / 2
            // rounds to nearest.
            const std::int64_t scaled =
                (std::int64_t{edge} * kLargestIconEdge + longest / 2) / longest;
            // A thin side can round to 0: 10000x3 gives 512x1.
            return static_cast<int>(std::max<std::int64_t>(scaled, 1));
        };
        return DecodeSize{fitted(width), fitted(height)};
    }
    if (width > kLargestDecodedEdge || height > kLargestDecodedEdge) {
        const std::string largest =
            std::to_string(kLargestDecodedEdge) + "x" + std::to_string(kLargestDecodedEdge);
        return fail("it is " + size + " pixels, larger than the " + largest + " the packer reads");
    }
    return DecodeSize{width, height};
}

}  // namespace halvik::pack
