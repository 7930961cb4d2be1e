#include "util/text/percent_encoding.h"

namespace halvik {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes every valid escape; reports whether every "%" began one.
bool decode_into(std::string_view text, std::string& out) {
    out.reserve(text.size());
    bool all_valid = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int high = text[i] == '%' && text.size() - i >= 3 ? hex_value(text[i + 1]) : -1;
        const int low = high >= 0 ? hex_value(text[i + 2]) : -1;
        if (low < 0) {
            all_valid = all_valid && text[i] != '%';
            out += text[i];
            continue;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return all_valid;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    if (!decode_into(text, out)) return std::nullopt;
    return out;
}

std::string percent_decode_lenient(std::string_view text) {
    std::string out;
    decode_into(text, out);
    return out;
}

}  // namespace halvik
