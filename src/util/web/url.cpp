/*
 * Parses absolute URLs into normalised parts and writes them back as text. parse_url cleans the
 * input and hands it to Parser, which feeds one byte at a time to a state machine that fills a
 * Url. Hosts take a path of their own through parse_host, which ends in a bracketed IPv6 address,
 * a dotted IPv4 address, an ASCII domain or, for schemes outside the special table, an opaque
 * string. Each failure travels up as a Result carrying one of the messages below, and no partly
 * filled Url is returned.
 */
#include "util/web/url.h"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <iterator>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

// A transcription of the URL Standard's basic URL parser for the case that matters here: no
// base URL, no state override, UTF-8 throughout. It works on bytes: every byte of a non-ASCII
// code point is percent-encoded exactly where the code point would be.

namespace halvik {
namespace {

constexpr char kRelativeWithoutBase[] = "relative URL without a base";
constexpr char kEmptyHost[] = "empty host";
constexpr char kInvalidPort[] = "invalid port number";
constexpr char kInvalidIpv4[] = "invalid IPv4 address";
constexpr char kInvalidIpv6[] = "invalid IPv6 address";
constexpr char kInvalidDomainCharacter[] = "invalid domain character";
constexpr char kInvalidIdn[] = "invalid international domain name";
constexpr char kTooLong[] = "URLs more than 4 GB are not supported";

// Stands for the end of the input. Bytes are read as 0 to 255, so -1 cannot be mistaken for one of
// them, not even for 0xFF.
constexpr int kEof = -1;

bool is_alpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
bool is_hex(int c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Call it only with a hex digit. Setting bit 0x20 folds upper case onto lower case, so "F" and "f"
// both give 15.
unsigned hex_value(int c) {
    return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}
char to_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return to_lower(a) == to_lower(b); });
}

// NUL is tested apart because a string_view built from a literal ends at the first NUL and could
// not contain it.
bool is_forbidden_host_byte(unsigned char c) {
    return c == 0 || std::string_view("\t\n\r #/:<>?@[\\]^|").find(static_cast<char>(c)) !=
                         std::string_view::npos;
}

// A "%" still present after decoding is refused here, so a domain such as "a%zz" fails instead of
// keeping a broken escape.
bool is_forbidden_domain_byte(unsigned char c) {
    return is_forbidden_host_byte(c) || c <= 0x1f || c == '%' || c == 0x7f;
}

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

// Controls, DEL and every byte of a non-ASCII character are encoded in all sets; the strings below
// add printable characters. "%" is in none of them, so escapes already in the input pass through
// unchanged and are not encoded twice.
bool needs_encoding(unsigned char c, EncodeSet set) {
    if (c <= 0x1f || c >= 0x7f) return true;
    std::string_view also;
    switch (set) {
        case EncodeSet::C0Control:
            return false;
        case EncodeSet::Fragment:
            also = " \"<>`";
            break;
        case EncodeSet::Query:
            also = " \"#<>";
            break;
        case EncodeSet::SpecialQuery:
            also = " \"#<>'";
            break;
        case EncodeSet::Path:
            also = " \"#<>?`{}";
            break;
        case EncodeSet::Userinfo:
            also = " \"#<>?`{}/:;=@[\\]^|";
            break;
    }
    return also.find(static_cast<char>(c)) != std::string_view::npos;
}

void append_encoded(std::string& out, std::string_view bytes, EncodeSet set) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (needs_encoding(c, set)) {
            out += '%';
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0xf];
        } else {
            out += byte;
        }
    }
}

// Takes a byte as the state machine reads it. Callers must rule out kEof first, as the cast would
// turn it into 0xFF and write "%FF".
void append_encoded(std::string& out, int c, EncodeSet set) {
    const char byte = static_cast<char>(c);
    append_encoded(out, std::string_view(&byte, 1), set);
}

// Decodes in a single pass: "%2541" becomes "%41" and not "A", because the decoded "%" is not
// looked at again. A "%" without two hex digits after it is copied as it is.
std::string percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The result has at least one part, which lets callers use back() without a check: "" gives one
// empty part, and "a." gives "a" and an empty one. The views point into the caller's text, which
// must outlive them.
std::vector<std::string_view> split_on_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto dot = text.find('.');
        parts.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos) return parts;
        text.remove_prefix(dot + 1);
    }
}

// ---- IPv4 ----

// One dotted part: decimal, octal after a leading "0", hexadecimal after "0x". Values saturate
// far above 2^32, where they are invalid in any position.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    unsigned radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        // With the prefix gone nothing may be left, and the loop below then does not run: a bare
        // "0x" counts as 0.
        radix = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        radix = 8;
        part.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (const char c : part) {
        // The radix check is what refuses "09": the leading zero makes it octal, and 9 is not
        // below 8.
        if (!is_hex(c) || hex_value(c) >= radix) return std::nullopt;
        // Capping at 2^40 on each round keeps the multiplication far from overflowing 64 bits,
        // however many digits there are.
        value = std::min<std::uint64_t>(value * radix + hex_value(c), std::uint64_t{1} << 40);
    }
    return value;
}

// A host whose last label is numeric is an IPv4 address or nothing: "example.09" can't be a
// domain.
bool ends_in_a_number(std::string_view host) {
    auto parts = split_on_dots(host);
    // One trailing dot is ignored, so "1.2.3.4." is still taken for an address. A lone empty part
    // means the host is empty.
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    // All digits is enough, even when the number is malformed: "09" must lead to parse_ipv4 and
    // fail there. The second test adds hexadecimal forms such as "0x7f".
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
    return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view host) {
    auto parts = split_on_dots(host);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return fail(kInvalidIpv4);
    std::vector<std::uint64_t> numbers;
    for (const auto part : parts) {
        const auto number = parse_ipv4_number(part);
        if (!number) return fail(kInvalidIpv4);
        numbers.push_back(*number);
    }
    // The last part fills all the bytes the others left: "127.1" is 127.0.0.1.
    const std::size_t leading = numbers.size() - 1;
    // With one leading part three bytes remain, so the last number must be below 2^24. With none
    // it may use all 32 bits, which is how "2130706433" is 127.0.0.1.
    if (numbers.back() >= std::uint64_t{1} << (8 * (4 - leading))) return fail(kInvalidIpv4);
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i < leading; ++i) {
        if (numbers[i] > 255) return fail(kInvalidIpv4);
        address += numbers[i] << (8 * (3 - i));
    }
    return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xff) + '.' +
           std::to_string((address >> 8) & 0xff) + '.' + std::to_string(address & 0xff);
}

// ---- IPv6 ----

using Ipv6Address = std::array<std::uint16_t, 8>;

// Reads the text between the brackets. `piece` is the next of the eight slots to fill, and
// `compress` remembers the slot after a "::", which may occur once. Pieces are first stored from
// the left without regard to the gap and moved into place at the end. Zone ids and other stray
// characters give nothing.
std::optional<Ipv6Address> parse_ipv6(std::string_view text) {
    Ipv6Address address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    const auto at = [&](std::size_t i) -> int {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : kEof;
    };
    if (at(p) == ':') {
        // A single colon at the start is malformed; only "::" may open an address.
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        // The "::" takes a slot of its own, so it stands for at least one zero piece.
        compress = ++piece;
    }
    while (at(p) != kEof) {
        if (piece == 8) return std::nullopt;
        if (at(p) == ':') {
            if (compress) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && is_hex(at(p))) {
            value = value * 16 + hex_value(at(p));
            ++p;
            ++length;
        }
        if (at(p) == '.') {  // an embedded IPv4 address fills the last two pieces
            if (length == 0 || piece > 6) return std::nullopt;
            // The digits just read as hex belong to the first decimal number, so the position goes
            // back to read them again.
            p -= length;
            int numbers_seen = 0;
            while (at(p) != kEof) {
                if (numbers_seen > 0) {
                    if (at(p) != '.' || numbers_seen == 4) return std::nullopt;
                    ++p;
                }
                if (!is_digit(at(p))) return std::nullopt;
                std::optional<unsigned> number;
                while (is_digit(at(p))) {
                    if (number == 0u) return std::nullopt;  // no leading zeros
                    number = number.value_or(0) * 10 + static_cast<unsigned>(at(p) - '0');
                    if (*number > 255) return std::nullopt;
                    ++p;
                }
                // Two numbers share a 16-bit piece, the first moving up a byte: "1.2" gives 1,
                // then 1 * 256 + 2 = 0x0102. The piece advances after the second and the fourth.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *number);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A colon must be followed by something, so "1:2:" fails. In "1::" the second colon is
            // handled at the top of the loop.
            if (at(p) == kEof) return std::nullopt;
        } else if (at(p) != kEof) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        // Moves the pieces read after "::" to the right end, last one first, leaving zeros in the
        // gap. For "::1" the 1 sits in slot 1 with `compress` at 1, so one swap exchanges slots 7
        // and 1.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        // Without "::" all eight pieces must be written out.
        return std::nullopt;
    }
    return address;
}

// Lower-case hex, the first longest run of two or more zero pieces written as "::".
std::string serialize_ipv6(const Ipv6Address& address) {
    // The value 8 means nothing is shortened, as no index in the loop below reaches it.
    std::size_t compress = address.size();
    std::size_t longest = 1;
    for (std::size_t i = 0; i < address.size();) {
        std::size_t end = i;
        while (end < address.size() && address[end] == 0) ++end;
        // Starting `longest` at 1 leaves a lone zero piece as "0", and the strict comparison keeps
        // the first of two equally long runs.
        if (end - i > longest) {
            longest = end - i;
            compress = i;
        }
        i = std::max(end, i + 1);
    }
    std::string out = "[";
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (i == compress) {
            // After an earlier piece one colon is already written, so a second completes the "::".
            // Only a run at the very start needs both.
            out += i == 0 ? "::" : ":";
            i += longest - 1;
            continue;
        }
        // A 16-bit piece has at most four hex digits; to_chars writes no terminator, hence the
        // explicit end.
        char digits[4];
        const auto end = std::to_chars(digits, digits + sizeof digits, address[i], 16).ptr;
        out.append(digits, end);
        if (i != address.size() - 1) out += ':';
    }
    return out + ']';
}

// ---- Domains ----

struct Idn2Free {
    void operator()(char* text) const { idn2_free(text); }
};

// UTS #46 ToASCII, non-transitional ("faß" stays distinct from "fass"). The URL Standard lets
// ASCII labels that are not already Punycode skip it with a lower-casing; everything else goes
// through libidn2 one label at a time, so that libidn2's hyphen and length rules, stricter than
// the URL Standard's, never refuse ASCII labels such as "-a" or "a_b".
Result<std::string> domain_to_ascii(std::string domain) {
    // The ideographic full stops separate labels just like ".".
    for (const std::string_view stop : {"\u3002", "\uFF0E", "\uFF61"}) {
        for (auto at = domain.find(stop); at != std::string::npos; at = domain.find(stop, at))
            domain.replace(at, stop.size(), ".");
    }
    std::string out;
    bool first = true;
    for (const auto label : split_on_dots(domain)) {
        if (!first) out += '.';
        first = false;
        // An empty label counts as ASCII and is copied as nothing, so a trailing dot or a doubled
        // one survives.
        const bool ascii = std::all_of(label.begin(), label.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        // A label that claims to be Punycode is not copied as it stands: libidn2 has to accept it.
        if (ascii && !starts_with_ignoring_case(label, "xn--")) {
            std::transform(label.begin(), label.end(), std::back_inserter(out), to_lower);
            continue;
        }
        char* raw = nullptr;
        const int rc = idn2_to_ascii_8z(std::string(label).c_str(), &raw,
                                        IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
        // Takes ownership before the result code is looked at, so the text is released on the
        // failure path too.
        const std::unique_ptr<char, Idn2Free> converted(raw);
        if (rc != IDN2_OK) return fail(kInvalidIdn);
        out += converted.get();
    }
    return out;
}

Result<std::string> parse_host(std::string_view input, bool special) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return fail(kInvalidIpv6);
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return fail(kInvalidIpv6);
        return serialize_ipv6(*address);
    }
    const auto has_forbidden = [](std::string_view text, bool (*forbidden)(unsigned char)) {
        return std::any_of(text.begin(), text.end(),
                           [&](char c) { return forbidden(static_cast<unsigned char>(c)); });
    };
    if (!special) {  // an opaque host: kept as written, only controls and non-ASCII encoded
        if (has_forbidden(input, is_forbidden_host_byte)) return fail(kInvalidDomainCharacter);
        std::string out;
        append_encoded(out, input, EncodeSet::C0Control);
        return out;
    }
    // IDNA leaves ASCII punctuation and controls as they are, so a forbidden one found before it
    // would be found after it; looking first keeps libidn2 from misjudging it as an IDNA fault.
    const std::string domain = percent_decode(input);
    // The check runs on decoded bytes, so "a%2Fb" is refused for the "/" it hides. It also
    // guarantees that no NUL reaches the C string handed to libidn2.
    if (has_forbidden(domain, is_forbidden_domain_byte)) return fail(kInvalidDomainCharacter);
    auto ascii = domain_to_ascii(domain);
    if (!ascii) return ascii;
    if (ascii->empty()) return fail(kEmptyHost);
    // Mapping can turn a non-ASCII character into ASCII ones, so the result is checked again.
    if (has_forbidden(*ascii, is_forbidden_domain_byte)) return fail(kInvalidDomainCharacter);
    // Asked of the converted name, so that digits and dots written in other forms have become
    // ASCII by now.
    if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
    return ascii;
}

// ---- The state machine ----

struct SpecialScheme {
    std::string_view name;
    std::optional<std::uint16_t> default_port;
};

constexpr SpecialScheme kSpecialSchemes[] = {
    {"ftp", 21}, {"file", std::nullopt}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443},
};

// Expects the scheme in lower case, as the state machine collects it. The pointer refers to the
// static table and stays valid.
const SpecialScheme* find_special_scheme(std::string_view scheme) {
    for (const auto& special : kSpecialSchemes) {
        if (special.name == scheme) return &special;
    }
    return nullptr;
}

// `normalized` accepts only the "C:" spelling; otherwise "C|" counts as well.
bool is_windows_drive_letter(std::string_view text, bool normalized = false) {
    return text.size() == 2 && is_alpha(text[0]) &&
           (text[1] == ':' || (!normalized && text[1] == '|'));
}

std::string lower_case(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), to_lower);
    return out;
}

// "." and "..", where any dot may be written "%2e".
bool is_single_dot(std::string_view segment) {
    const std::string s = lower_case(segment);
    return s == "." || s == "%2e";
}

bool is_double_dot(std::string_view segment) {
    // Lower-casing first makes "%2E" match too.
    const std::string s = lower_case(segment);
    return s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e";
}

// Leading and trailing C0 controls and spaces go, and tabs and newlines anywhere.
std::string clean_input(std::string_view input) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative and get trimmed
    // as controls.
    const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
    std::string out;
    std::copy_if(input.begin(), input.end(), std::back_inserter(out),
                 [](char c) { return c != '\t' && c != '\n' && c != '\r'; });
    return out;
}

// Every transition in step() leads to a state declared further down, so no state is entered twice,
// even where one steps back to read bytes again.
enum class State {
    SchemeStart,
    Scheme,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    PathOrAuthority,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

// Holds the state for one parse. step() acts on the byte at p_, and run() then moves p_ on by one.
// A state that wants its successor to see the same byte therefore decrements p_ before returning,
// and one that consumes an extra byte increments it.
class Parser {
  public:
    explicit Parser(std::string input) : input_(std::move(input)) {}

    // Call it once per Parser: the result is moved out and the state is not reset.
    Result<Url> run() {
        const auto end = static_cast<std::ptrdiff_t>(input_.size());
        for (;;) {
            if (auto status = step(at(p_)); !status) return fail(status.error());
            if (p_ >= end) break;
            ++p_;
        }
        if (!url_.opaque_path) {
            // Segments are joined only now, because ".." may remove earlier ones while parsing. An
            // opaque path was written to url_.path directly.
            for (const auto& segment : path_) url_.path += '/' + segment;
        }
        return std::move(url_);
    }

  private:
    int at(std::ptrdiff_t i) const {
        return i >= 0 && i < static_cast<std::ptrdiff_t>(input_.size())
                   ? static_cast<unsigned char>(input_[static_cast<std::size_t>(i)])
                   : kEof;
    }

    bool special() const { return special_ != nullptr; }

    // Where a special URL's authority or path segment ends; "\" counts as "/" there.
    bool ends_component(int c) const {
        return c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
    }

    Status set_host(std::string_view text) {
        auto host = parse_host(text, special());
        if (!host) return fail(host.error());
        url_.host = std::move(*host);
        return {};
    }

    void shorten_path() {
        if (url_.scheme == "file" && path_.size() == 1 && is_windows_drive_letter(path_[0], true))
            return;
        if (!path_.empty()) path_.pop_back();
    }

    Status step(int c) {
        switch (state_) {
            case State::SchemeStart:
                if (!is_alpha(c)) return fail(kRelativeWithoutBase);
                buffer_ += to_lower(static_cast<char>(c));
                state_ = State::Scheme;
                break;

            case State::Scheme:
                if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
                    buffer_ += to_lower(static_cast<char>(c));
                } else if (c == ':') {
                    url_.scheme = std::exchange(buffer_, {});
                    special_ = find_special_scheme(url_.scheme);
                    if (url_.scheme == "file") {
                        state_ = State::File;
                    } else if (special()) {
                        state_ = State::SpecialAuthoritySlashes;
                    } else if (at(p_ + 1) == '/') {
                        state_ = State::PathOrAuthority;
                        // Skips the slash just seen, so PathOrAuthority looks at the byte after
                        // it: a second "/" opens an authority, anything else belongs to the path.
                        ++p_;
                    } else {
                        url_.opaque_path = true;
                        state_ = State::OpaquePath;
                    }
                } else {
                    return fail(kRelativeWithoutBase);
                }
                break;

            case State::SpecialAuthoritySlashes:
                state_ = State::SpecialAuthorityIgnoreSlashes;
                if (c == '/' && at(p_ + 1) == '/') {
                    ++p_;
                } else {
                    --p_;
                }
                break;

            case State::SpecialAuthorityIgnoreSlashes:
                if (c != '/' && c != '\\') {
                    state_ = State::Authority;
                    --p_;
                }
                break;

            case State::PathOrAuthority:
                if (c == '/') {
                    state_ = State::Authority;
                } else {
                    state_ = State::Path;
                    --p_;
                }
                break;

            case State::Authority:
                if (c == '@') {
                    // Only the last "@" ends the credentials; earlier ones belong to them.
                    if (at_sign_seen_) buffer_.insert(0, "%40");
                    at_sign_seen_ = true;
                    // The first ":" separates user name and password, and later ones are encoded
                    // into the password. The "%40" put in for an earlier "@" passes unchanged, so
                    // "a@b@h" has the user name "a%40b".
                    for (const char byte : buffer_) {
                        if (byte == ':' && !password_token_seen_) {
                            password_token_seen_ = true;
                            continue;
                        }
                        append_encoded(password_token_seen_ ? url_.password : url_.username,
                                       std::string_view(&byte, 1), EncodeSet::Userinfo);
                    }
                    buffer_.clear();
                } else if (ends_component(c)) {
                    if (at_sign_seen_ && buffer_.empty()) return fail(kEmptyHost);
                    p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;  // read it again
                    buffer_.clear();
                    state_ = State::Host;
                } else {
                    buffer_ += static_cast<char>(c);
                }
                break;

            case State::Host:
                // Colons between brackets belong to an IPv6 address, so in "[::1]:80" only the
                // last one starts the port.
                if (c == ':' && !inside_brackets_) {
                    if (buffer_.empty()) return fail(kEmptyHost);
                    if (auto status = set_host(buffer_); !status) return status;
                    buffer_.clear();
                    state_ = State::Port;
                } else if (ends_component(c)) {
                    --p_;
                    if (special() && buffer_.empty()) return fail(kEmptyHost);
                    if (auto status = set_host(buffer_); !status) return status;
                    buffer_.clear();
                    state_ = State::PathStart;
                } else {
                    if (c == '[') inside_brackets_ = true;
                    if (c == ']') inside_brackets_ = false;
                    buffer_ += static_cast<char>(c);
                }
                break;

            case State::Port:
                if (is_digit(c)) {
                    buffer_ += static_cast<char>(c);
                } else if (ends_component(c)) {
                    // No digits after the colon is allowed and means no port.
                    if (!buffer_.empty()) {
                        unsigned port = 0;
                        for (const char digit : buffer_) {
                            port = port * 10 + static_cast<unsigned>(digit - '0');
                            // Checked after each digit, so a long run of digits fails before the
                            // sum can overflow.
                            if (port > std::numeric_limits<std::uint16_t>::max())
                                return fail(kInvalidPort);
                        }
                        if (!special() || special_->default_port != port)
                            url_.port = static_cast<std::uint16_t>(port);
                        buffer_.clear();
                    }
                    state_ = State::PathStart;
                    --p_;
                } else {
                    return fail(kInvalidPort);
                }
                break;

            case State::File:
                url_.host = "";
                if (c == '/' || c == '\\') {
                    state_ = State::FileSlash;
                } else {
                    state_ = State::Path;
                    --p_;
                }
                break;

            case State::FileSlash:
                if (c == '/' || c == '\\') {
                    state_ = State::FileHost;
                } else {
                    state_ = State::Path;
                    --p_;
                }
                break;

            case State::FileHost:
                if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                    --p_;
                    if (is_windows_drive_letter(buffer_)) {
                        // "file://C:/x" names a drive, not a host: the buffer starts the path.
                        state_ = State::Path;
                    } else {
                        if (!buffer_.empty()) {
                            if (auto status = set_host(buffer_); !status) return status;
                            if (url_.host == "localhost") url_.host = "";
                        }
                        buffer_.clear();
                        state_ = State::PathStart;
                    }
                } else {
                    // There is no port here: a ":" is collected with the host, and parse_host
                    // refuses it unless the buffer is a drive letter.
                    buffer_ += static_cast<char>(c);
                }
                break;

            case State::PathStart:
                if (special()) {
                    state_ = State::Path;
                    if (c != '/' && c != '\\') --p_;
                } else if (c == '?') {
                    url_.query = "";
                    state_ = State::Query;
                } else if (c == '#') {
                    url_.fragment = "";
                    state_ = State::Fragment;
                } else if (c != kEof) {
                    state_ = State::Path;
                    if (c != '/') --p_;
                }
                break;

            case State::Path:
                if (ends_component(c)) {
                    const bool slash = c == '/' || (special() && c == '\\');
                    if (is_double_dot(buffer_)) {
                        shorten_path();
                        // A dot segment that ends the path leaves an empty one behind, which
                        // becomes the trailing slash: "/a/b/.." drops "b" and gives "/a/". Before
                        // a slash the next segment follows anyway.
                        if (!slash) path_.emplace_back();
                    } else if (is_single_dot(buffer_)) {
                        if (!slash) path_.emplace_back();
                    } else {
                        // Only the first segment can be a drive; "C|" is rewritten there as "C:".
                        if (url_.scheme == "file" && path_.empty() &&
                            is_windows_drive_letter(buffer_))
                            buffer_[1] = ':';
                        path_.push_back(buffer_);
                    }
                    buffer_.clear();
                    if (c == '?') {
                        url_.query = "";
                        state_ = State::Query;
                    } else if (c == '#') {
                        url_.fragment = "";
                        state_ = State::Fragment;
                    }
                } else {
                    append_encoded(buffer_, c, EncodeSet::Path);
                }
                break;

            case State::OpaquePath:
                if (c == '?') {
                    url_.query = "";
                    state_ = State::Query;
                } else if (c == '#') {
                    url_.fragment = "";
                    state_ = State::Fragment;
                } else if (c != kEof) {
                    append_encoded(url_.path, c, EncodeSet::C0Control);
                }
                break;

            case State::Query:
                if (c == '#' || c == kEof) {
                    // Encoded in one go when the query ends. For special schemes the apostrophe is
                    // encoded as well.
                    append_encoded(*url_.query, buffer_,
                                   special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
                    buffer_.clear();
                    if (c == '#') {
                        url_.fragment = "";
                        state_ = State::Fragment;
                    }
                } else {
                    buffer_ += static_cast<char>(c);
                }
                break;

            case State::Fragment:
                if (c != kEof) append_encoded(*url_.fragment, c, EncodeSet::Fragment);
                break;
        }
        return {};
    }

    std::string input_;
    // Signed, because states subtract from it and at() must be able to answer kEof for an index
    // outside the input.
    std::ptrdiff_t p_ = 0;
    State state_ = State::SchemeStart;
    // Text of the component being read. It has to be empty when a state hands over, except where
    // FileHost passes a drive letter on to Path.
    std::string buffer_;
    Url url_;
    std::vector<std::string> path_;
    // Null until the scheme is known, and afterwards for schemes that are not in the table.
    const SpecialScheme* special_ = nullptr;
    bool at_sign_seen_ = false;
    bool password_token_seen_ = false;
    bool inside_brackets_ = false;
};

}  // namespace

std::string Url::href() const {
    std::string out = scheme + ':';
    if (host) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ':' + password;
            out += '@';
        }
        out += *host;
        if (port) out += ':' + std::to_string(*port);
    } else if (!opaque_path && path.starts_with("//")) {
        out += "/.";  // so that the path is not read back as an authority
    }
    out += path;
    if (query) out += '?' + *query;
    if (fragment) out += '#' + *fragment;
    return out;
}

// The length is checked on the raw input, before cleaning makes a copy of it. Trimming and the
// removal of tabs and line breaks happen before the first state, so positions in the parser refer
// to the cleaned text.
Result<Url> parse_url(std::string_view input) {
    if (input.size() > std::numeric_limits<std::uint32_t>::max()) return fail(kTooLong);
    return Parser(clean_input(input)).run();
}

}  // namespace halvik
