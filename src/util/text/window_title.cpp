#include "util/text/window_title.h"

#include <cstdint>

#include "util/text/utf8.h"

namespace halvik {

namespace {

// The code point of a well-formed UTF-8 sequence.
std::uint32_t code_point(std::string_view sequence) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
    switch (sequence.size()) {
        case 1:
            return byte(0);
        case 2:
            return (byte(0) & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
        case 3:
            return (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
        default:
            return (byte(0) & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 |
                   (byte(3) & 0x3Fu);
    }
}

bool is_dropped(std::uint32_t c) {
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    const bool embedding_or_override = c >= 0x202A && c <= 0x202E;
    const bool isolate = c >= 0x2066 && c <= 0x2069;
    return control || embedding_or_override || isolate;
}

}  // namespace

std::string window_title(std::string_view title) {
    const std::string text = replace_invalid_utf8(title);
    std::string_view rest = text;
    std::string out;
    while (!rest.empty()) {
        const std::string_view sequence = rest.substr(0, utf8_sequence_length(rest));
        rest.remove_prefix(sequence.size());
        if (is_dropped(code_point(sequence))) continue;
        if (sequence == " " && (out.empty() || out.back() == ' ')) continue;
        out += sequence;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace halvik
