/*
 * Turns padded base64 text into bytes, four characters at a time, through a lookup table built at
 * compile time; empty text succeeds and appends nothing.
 */
#include "util/text/base64.h"

#include <array>

namespace halvik {

namespace {

constexpr std::array<std::int8_t, 256> make_table() {
    std::array<std::int8_t, 256> table{};
    // Every byte outside the alphabet keeps -1, '=' included, so padding anywhere but at the end
    // of the text is refused.
    for (auto& entry : table) entry = -1;
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto kTable = make_table();

}  // namespace

bool decode_base64(std::string_view text, std::vector<std::uint8_t>& out) {
    if (text.size() % 4 != 0) return false;
    out.reserve(out.size() + text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int padding = 0;
        if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
        std::uint32_t group = 0;
        // Padded positions count as zero bits: "TWE=" gives 19, 22, 4, 0, packed as 0x4D6100, and
        // the single '=' drops the last byte, leaving 0x4D 0x61.
        for (int j = 0; j < 4; ++j) {
            const int value =
                j >= 4 - padding ? 0 : kTable[static_cast<unsigned char>(text[i + j])];
            if (value < 0) return false;
            group = group << 6 | static_cast<std::uint32_t>(value);
        }
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8 & 0xff));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(group & 0xff));
    }
    return true;
}

}  // namespace halvik
