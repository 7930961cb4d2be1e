/*
 * Turns raw HTML text into lower-case names and decoded UTF-8 values by scanning bytes from left
 * to right. read_html_attributes walks one tag and passes its values through
 * decode_character_references, which asks reference_at about each "&"; numeric references become
 * bytes in utf8_of. A reference that cannot be read comes back as an empty pair of length 0, and
 * its text is then copied unchanged. The functions share no state: the caller's `pos` alone
 * carries the position from one tag to the next.
 */
#include "pack/html_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace halvik::pack {

namespace {

// Names match whole and case-sensitively, so "&AMP;" stays as written. A name longer than 10
// characters would never match, because reference_at gives up on it first.
constexpr std::pair<std::string_view, std::string_view> kNamedReferences[] = {
    {"amp", "&"},
    {"lt", "<"},
    {"gt", ">"},
    {"quot", "\""},
    {"apos", "'"},
    {"nbsp", "\xC2\xA0"},
    {"ndash", "\xE2\x80\x93"},
    {"mdash", "\xE2\x80\x94"},
    {"middot", "\xC2\xB7"},
    {"bull", "\xE2\x80\xA2"},
    {"hellip", "\xE2\x80\xA6"}};

// The UTF-8 bytes of `code`, or nothing for a number that names no character.
std::string utf8_of(std::uint32_t code) {
    // An empty result can serve as the failure sign because each accepted number yields at least
    // one byte.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        // For 0x2013 the three bytes are E2 80 93, the same as the "ndash" entry above.
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

// The reference that starts at `text` (just after its "&", up to and with its ";"): what it
// stands for and how many bytes it takes; nothing when it is not one this reader knows.
std::pair<std::string, std::size_t> reference_at(std::string_view text) {
    const std::size_t end = text.find(';');
    // The search may hit a ";" far on in ordinary text, so the distance is bounded. Ten characters
    // still hold the longest plain form, "#x10FFFF".
    if (end == std::string_view::npos || end == 0 || end > 10) return {};
    const std::string_view body = text.substr(0, end);
    if (body[0] == '#') {
        const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
        const std::string_view digits = body.substr(hex ? 2 : 1);
        std::uint32_t code = 0;
        // The whole of `digits` must be consumed: "#12a" stops early and is refused, and a number
        // too large for 32 bits reports an error instead of wrapping.
        const auto [stop, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
        if (digits.empty() || error != std::errc() || stop != digits.data() + digits.size())
            return {};
        std::string character = utf8_of(code);
        if (character.empty()) return {};
        return {std::move(character), end + 1};
    }
    for (const auto& [name, character] : kNamedReferences) {
        if (body == name) return {std::string(character), end + 1};
    }
    return {};
}

}  // namespace

bool is_html_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string ascii_lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Only ASCII letters change and the length stays the same, so an offset found in the
        // result also fits the original text; icons_of_page depends on this.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string decode_character_references(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '&') {
            auto [character, length] = reference_at(text.substr(i + 1));
            if (length != 0) {
                out += character;
                // `length` counts from after the "&": for "&lt;" it is 3 and `i` moves by 4. The
                // replacement is not scanned again, so "&amp;lt;" gives "&lt;" and not "<".
                i += 1 + length;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

HtmlAttributes read_html_attributes(std::string_view html, std::size_t& pos) {
    HtmlAttributes attributes;
    while (pos < html.size()) {
        while (pos < html.size() && (is_html_space(html[pos]) || html[pos] == '/')) ++pos;
        if (pos >= html.size() || html[pos] == '>') {
            // At the end of the text this steps one past it; the clamp after the loop takes that
            // back.
            ++pos;
            break;
        }
        const std::size_t name_start = pos;
        while (pos < html.size() && !is_html_space(html[pos]) && html[pos] != '=' &&
               html[pos] != '>' && html[pos] != '/') {
            ++pos;
        }
        std::string name = ascii_lowercase(html.substr(name_start, pos - name_start));
        while (pos < html.size() && is_html_space(html[pos])) ++pos;
        std::string value;
        if (pos < html.size() && html[pos] == '=') {
            ++pos;
            while (pos < html.size() && is_html_space(html[pos])) ++pos;
            if (pos < html.size() && (html[pos] == '"' || html[pos] == '\'')) {
                const char quote = html[pos++];
                const std::size_t end = html.find(quote, pos);
                const std::size_t stop = end == std::string_view::npos ? html.size() : end;
                value = decode_character_references(html.substr(pos, stop - pos));
                // Without a closing quote the value runs to the end of the text, and `pos` lands
                // one past it until the clamp.
                pos = stop + 1;
            } else {
                // Unlike a name, an unquoted value may contain "/", so href=/a/b.png is read
                // whole.
                const std::size_t value_start = pos;
                while (pos < html.size() && !is_html_space(html[pos]) && html[pos] != '>') ++pos;
                value = decode_character_references(html.substr(value_start, pos - value_start));
            }
        }
        // The name is empty only when "=" stands where a name should start; its value is read to
        // move on, then dropped.
        if (!name.empty()) attributes.emplace_back(std::move(name), std::move(value));
    }
    // A tag cut short (in a quote, or before its ">") ends with the text.
    pos = std::min(pos, html.size());
    return attributes;
}

std::string html_attribute(const HtmlAttributes& attributes, std::string_view name) {
    // The first of several attributes with the same name wins. An attribute with an empty value
    // looks the same as a missing one.
    for (const auto& [key, value] : attributes) {
        if (key == name) return value;
    }
    return {};
}

}  // namespace halvik::pack
