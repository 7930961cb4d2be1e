#include "util/text/utf8.h"

#include <cstddef>

namespace halvik {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// How many bytes of a well-formed sequence start `text` (its whole length), or, when the
// sequence is ill-formed, -k for the k bytes that form its maximal part (at least 1).
std::ptrdiff_t sequence_at(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char min_second = 0x80, max_second = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) min_second = 0xA0;
        if (lead == 0xED) max_second = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) min_second = 0x90;
        if (lead == 0xF4) max_second = 0x8F;
    } else {
        return -1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= text.size()) return -static_cast<std::ptrdiff_t>(i);
        const unsigned char low = i == 1 ? min_second : 0x80;
        const unsigned char high = i == 1 ? max_second : 0xBF;
        if (byte(i) < low || byte(i) > high) return -static_cast<std::ptrdiff_t>(i);
    }
    return static_cast<std::ptrdiff_t>(length);
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view text) {
    if (text.empty()) return 0;
    const std::ptrdiff_t length = sequence_at(text);
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}

bool is_valid_utf8(std::string_view text) {
    while (!text.empty()) {
        const std::ptrdiff_t length = sequence_at(text);
        if (length < 0) return false;
        text.remove_prefix(static_cast<std::size_t>(length));
    }
    return true;
}

std::string replace_invalid_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::ptrdiff_t length = sequence_at(bytes);
        if (length > 0) {
            text.append(bytes.substr(0, static_cast<std::size_t>(length)));
        } else {
            text.append(kReplacement);
        }
        bytes.remove_prefix(static_cast<std::size_t>(length > 0 ? length : -length));
    }
    return text;
}

}  // namespace halvik
