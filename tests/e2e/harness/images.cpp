/*
 * Builds PNG files in a string, with zlib doing the compression and the checksums. Both public
 * functions prepare a single row and hand it to png_of_rows, which deflates that row once per line
 * of the image and wraps the result in the IHDR, IDAT and IEND chunks. The uncompressed image
 * never exists in memory, so a huge one is cheap to make.
 */
#include "harness/images.h"

#include <zlib.h>

#include <stdexcept>

namespace halvik::e2e {
namespace {

// PNG stores integers with the most significant byte first, whatever the machine's own order:
// 0x01020304 is appended as 01 02 03 04.
void append_u32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void append_chunk(std::string& png, const char* type, const std::string& data) {
    append_u32(png, static_cast<std::uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length, so these two are joined before
    // it is computed.
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    append_u32(png, static_cast<std::uint32_t>(
                        crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
}

// A PNG of `height` rows, each `row` (its filter byte first), compressed as they are made.
std::string png_of_rows(int width, int height, int bit_depth, int colour_type,
                        const std::string& row) {
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit");
    std::string compressed;
    char buffer[1 << 16];
    const auto pump = [&](const std::string* input, int flush) {
        stream.next_in =
            input != nullptr ? reinterpret_cast<Bytef*>(const_cast<char*>(input->data())) : nullptr;
        stream.avail_in = input != nullptr ? static_cast<uInt>(input->size()) : 0;
        int result = Z_OK;
        // A full buffer can mean that more output is pending, so deflate runs again until it
        // leaves room. With Z_FINISH it also runs until Z_STREAM_END, or the stream would lack its
        // end.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            result = deflate(&stream, flush);
            compressed.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    };
    for (int y = 0; y < height; ++y) pump(&row, Z_NO_FLUSH);
    pump(nullptr, Z_FINISH);
    deflateEnd(&stream);

    std::string header;
    append_u32(header, static_cast<std::uint32_t>(width));
    append_u32(header, static_cast<std::uint32_t>(height));
    header += static_cast<char>(bit_depth);
    header += static_cast<char>(colour_type);
    header += std::string(3, '\0');  // deflate, adaptive filters, no interlace
    std::string png("\x89PNG\r\n\x1a\n", 8);
    append_chunk(png, "IHDR", header);
    append_chunk(png, "IDAT", compressed);
    append_chunk(png, "IEND", "");
    return png;
}

}  // namespace

std::string solid_png(int width, int height, std::uint32_t rgb) {
    std::string row(1, '\0');
    for (int x = 0; x < width; ++x) {
        row += static_cast<char>((rgb >> 16) & 0xFF);
        row += static_cast<char>((rgb >> 8) & 0xFF);
        row += static_cast<char>(rgb & 0xFF);
    }
    return png_of_rows(width, height, 8, 2, row);
}

// Greyscale at one bit a pixel, rounded up to whole bytes: 10 pixels need (10 + 7) / 8 = 2 bytes,
// plus the filter byte.
std::string blank_png(int width, int height) {
    return png_of_rows(width, height, 1, 0, std::string(1 + (width + 7) / 8, '\0'));
}

}  // namespace halvik::e2e
