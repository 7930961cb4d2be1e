/*
 * Splits the text into code points, each kept beside the bytes it came from, and matches them
 * against the header grammar with one forward-moving cursor. check_user_agent decodes first, then
 * refuses control characters over the whole text, and only then hands both lists to a Reader.
 * Reader relies on that order: it assumes non-empty input, and its messages quote characters
 * directly. The first failure ends the check and is returned unchanged.
 */
#include "util/web/user_agent.h"

#include <cstddef>
#include <string>
#include <vector>

#include "util/text/utf8.h"

namespace halvik {

namespace {

// RFC 9110 tchar.
bool is_token_character(char32_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // The range test must come before the cast: U+0121 cut down to a char could become 0x21, "!",
    // and pass as a token character.
    return c < 0x80 &&
           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// What a header's octets can carry beyond ASCII: obs-text, read by WebKit as Latin-1.
bool is_obs_text(char32_t c) {
    return c >= 0x80 && c <= 0xFF;
}

// ctext without the space (handled by the caller alike): %x21-27 / %x2A-5B / %x5D-7E / obs-text.
bool is_comment_text(char32_t c) {
    return c == ' ' || (c >= 0x21 && c <= 0x27) || (c >= 0x2A && c <= 0x5B) ||
           (c >= 0x5D && c <= 0x7E) || is_obs_text(c);
}

bool is_control(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

// Four digits up to U+FFFF and six beyond, so 0xE9 gives "U+00E9" and 0x1F600 gives "U+01F600".
std::string hex(char32_t c) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "U+";
    for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4)
        text += kDigits[(c >> shift) & 0xF];
    return text;
}

class Reader {
  public:
    Reader(std::vector<char32_t> characters, std::vector<std::string_view> spellings)
        : characters_(std::move(characters)), spellings_(std::move(spellings)) {}

    Status check() {
        if (Status product = read_product(); !product) return product;
        while (!at_end()) {
            // A product or comment must be followed by a space or the end, so "Name/1.0(x)" is
            // refused at character 9, the parenthesis.
            if (current() != ' ') return unexpected();
            while (!at_end() && current() == ' ') ++at_;
            if (at_end()) return fail("it ends with a space");
            if (Status next = current() == '(' ? read_comment() : read_product(); !next) {
                return next;
            }
        }
        return {};
    }

  private:
    bool at_end() const { return at_ >= characters_.size(); }
    char32_t current() const { return characters_[at_]; }
    std::string position() const { return std::to_string(at_ + 1); }
    std::string spelling() const { return std::string(spellings_[at_]); }

    Status unexpected() const {
        // The end is reached here only after a "/": empty input is refused before Reader runs, and
        // check() handles trailing spaces itself.
        if (at_end()) return fail("a version must follow the last \"/\", as in Name/1.0");
        return fail("\"" + spelling() + "\" at character " + position() +
                    " cannot stand there: a user agent is products such as Name/1.0 (ASCII "
                    "letters, digits and !#$%&'*+-.^_`|~) and (comments), separated by spaces");
    }

    // product = token ["/" token]
    Status read_product() {
        if (!read_token()) return unexpected();
        if (!at_end() && current() == '/') {
            ++at_;
            if (!read_token()) return unexpected();
        }
        return {};
    }

    // Takes the longest run of token characters and returns false if there is none, leaving the
    // cursor on the offending character for unexpected(). In "a//b" that is character 3.
    bool read_token() {
        const std::size_t start = at_;
        while (!at_end() && is_token_character(current())) ++at_;
        return at_ != start;
    }

    // comment = "(" *( ctext / quoted-pair / comment ) ")", nesting counted rather than recursed
    // into, so no text can exhaust the stack.
    Status read_comment() {
        const std::size_t opened = at_;
        std::size_t depth = 0;
        // The cursor is on "(" at entry, so the first pass raises depth to 1 and later passes
        // never see 0. For "(a(b)c)" depth goes 1, 2, 1, 0, and the loop ends just past the last
        // parenthesis.
        do {
            if (at_end()) {
                return fail("the comment opened at character " + std::to_string(opened + 1) +
                            " is not closed");
            }
            const char32_t c = current();
            if (c == '(') {
                ++depth;
            } else if (c == ')') {
                --depth;
            } else if (c == '\\') {
                // Stepping over the backslash here and the escaped character below keeps "\(" and
                // "\)" from changing depth.
                ++at_;
                if (at_end() || !(is_comment_text(current()) || current() == '(' ||
                                  current() == ')' || current() == '\\')) {
                    // In a do-while, continue still tests depth, which is at least 1 here, so the
                    // next pass runs without advancing and fails on this same position.
                    continue;  // the end or a character no header carries, reported above
                }
            } else if (!is_comment_text(c)) {
                return fail("\"" + spelling() + "\" (" + hex(c) + ") at character " + position() +
                            " cannot be sent in a header: beyond ASCII only U+00A0 to U+00FF "
                            "can, and only inside a comment");
            }
            ++at_;
        } while (depth > 0);
        return {};
    }

    std::vector<char32_t> characters_;
    // Parallel to characters_, index for index. The views point into the caller's text, which must
    // outlive the Reader.
    std::vector<std::string_view> spellings_;
    std::size_t at_ = 0;
};

// Expects one whole sequence of 1 to 4 bytes, already validated, and joins the payload bits
// without checks. C3 A9 gives 3 << 6 | 0x29, which is 0xE9.
char32_t decode(std::string_view sequence) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
    switch (sequence.size()) {
        case 1:
            return byte(0);
        case 2:
            return (char32_t{byte(0)} & 0x1F) << 6 | (byte(1) & 0x3F);
        case 3:
            return (char32_t{byte(0)} & 0x0F) << 12 | (char32_t{byte(1)} & 0x3F) << 6 |
                   (byte(2) & 0x3F);
        default:
            return (char32_t{byte(0)} & 0x07) << 18 | (char32_t{byte(1)} & 0x3F) << 12 |
                   (char32_t{byte(2)} & 0x3F) << 6 | (byte(3) & 0x3F);
    }
}

}  // namespace

Status check_user_agent(std::string_view user_agent) {
    if (user_agent.empty()) return fail("it is empty");
    std::vector<char32_t> characters;
    std::vector<std::string_view> spellings;
    for (std::string_view rest = user_agent; !rest.empty();) {
        const std::size_t length = utf8_sequence_length(rest);
        if (length == 0) return fail("it is not UTF-8 text");
        spellings.push_back(rest.substr(0, length));
        characters.push_back(decode(rest.substr(0, length)));
        rest.remove_prefix(length);
    }
    // Positions count code points, not bytes, so a two-byte character moves later positions by
    // one. Line breaks are tested before is_control, which would also match them, to get their own
    // message.
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const char32_t c = characters[i];
        if (c == '\r' || c == '\n') {
            return fail("it holds a line break at character " + std::to_string(i + 1) +
                        ": a user agent is one header line, and what follows a break would be "
                        "sent as headers of its own");
        }
        if (is_control(c)) {
            return fail("it holds the control character " + hex(c) + " at character " +
                        std::to_string(i + 1));
        }
    }
    return Reader(std::move(characters), std::move(spellings)).check();
}

}  // namespace halvik
