/*
 * Reads JSON in one pass over a text it only views, writing straight into the caller's variables
 * instead of building a tree. The cursor pos_ is shared by all the reading methods: each moves it
 * past what it accepts, and a failure leaves it wherever the scan stopped, so reading cannot
 * simply go on after one. A value of the wrong kind is handed to invalid_type, which scans it
 * again to describe it. Containers are walked with open, next, read_key and close, and finish
 * checks that nothing follows the value. Byte arrays can also be taken from parts attached to the
 * current thread.
 */
#include "util/text/json_reader.h"

#include "util/text/base64.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "util/text/json_writer.h"
#include "util/text/utf8.h"

namespace halvik::json {

namespace {

// Nesting deeper than this is refused rather than risking the stack on hostile input.
constexpr int kMaxDepth = 128;
// A string quoted in a fault description is cut here: a page may send megabytes of it.
constexpr std::size_t kMaxQuotedString = 200;

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

int hex_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Encodes one code point in one to four bytes: U+20AC becomes E2 82 AC. Surrogate halves do not
// get here, because read_escape joins or refuses them first.
void append_utf8(std::string& out, std::uint32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

// The magnitude of integer digits, or nullopt past 2^64 - 1.
std::optional<std::uint64_t> integer_magnitude(std::string_view digits) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Overflow sets the error, while a stray character such as the point in "1.5" only stops the
    // conversion early, so both must be checked.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// The power of ten of the first significant digit of a valid JSON number literal, enough to
// tell a value too large for a double from one too small (which reads as zero).
long long decimal_exponent(std::string_view literal) {
    if (literal.front() == '-') literal.remove_prefix(1);
    const std::size_t e = literal.find_first_of("eE");
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view text = literal.substr(e + 1);
        const bool negative = text.front() == '-';
        if (text.front() == '-' || text.front() == '+') text.remove_prefix(1);
        // The cap keeps an exponent with very many digits from overflowing; anything that large is
        // far outside a double's range anyway.
        for (char c : text) exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
        if (negative) exponent = -exponent;
        literal = literal.substr(0, e);
    }
    const std::size_t point = std::min(literal.find('.'), literal.size());
    const std::size_t first_significant = literal.find_first_of("123456789");
    if (first_significant == std::string_view::npos) return 0;
    // With the first significant digit before the point, "123.4" gives 3 - 0 - 1 = 2. Otherwise
    // the zeros after the point count down: in "0.00123" the point is at 1 and the digit at 4,
    // giving -3.
    if (first_significant < point)
        return exponent + static_cast<long long>(point - first_significant) - 1;
    return exponent - static_cast<long long>(first_significant - point);
}

std::string describe_string(std::string_view text) {
    std::string quoted;
    if (text.size() <= kMaxQuotedString) {
        append_json_string(quoted, text);
        return quoted;
    }
    // The cut moves back off UTF-8 continuation bytes so that no character is split: a three-byte
    // character at bytes 199 to 201 puts the cut at 199. Reading text[cut] is in range because the
    // text is longer than the limit.
    std::size_t cut = kMaxQuotedString;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    append_json_string(quoted, text.substr(0, cut));
    // Goes in before the last character, the closing quote, so the dots end up inside the quotes.
    quoted.insert(quoted.size() - 1, "...");
    return quoted;
}

}  // namespace

Reader::Reader(std::string_view text, ReaderOptions options) : text_(text), options_(options) {}

Failure Reader::fail_at(std::size_t offset, std::string message) const {
    if (!options_.positions) return fail(std::move(message));
    offset = std::min(offset, text_.size());
    const std::string_view before = text_.substr(0, offset);
    const std::size_t newline = before.rfind('\n');
    const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
    const auto line = 1 + std::count(before.begin(), before.end(), '\n');
    // The column counts the faulty byte itself; at the end of the text there is none.
    const std::size_t column = offset - line_start + (offset < text_.size() ? 1 : 0);
    return fail(message + " at line " + std::to_string(line) + " column " + std::to_string(column));
}

Failure Reader::fail_here(std::string message) const {
    return fail_at(pos_, std::move(message));
}

// Points just past the closing quote of the key read last, even if the cursor has moved on since.
// It relies on read_key having set key_end_.
Failure Reader::fail_after_key(std::string message) const {
    return fail_at(key_end_, std::move(message));
}

// Consumes only the white space, so offset() taken right afterwards is where the value starts; the
// ByteSource reader uses that for its failures.
int Reader::peek_value() {
    skip_white_space();
    return peek();
}

namespace {

// Points at the parts of the innermost AttachedParts alive on this thread, or is null outside any.
// It does not own them, so the vector must outlive its AttachedParts, and a reader on another
// thread does not see them.
thread_local std::vector<ByteSource>* attached_parts = nullptr;

// Moves the numbered part out instead of copying it, so each part can be used once.
Status take_attached_part(Reader& reader, ByteSource& out) {
    std::uint64_t index = 0;
    if (Status read =
            reader.read_unsigned(index, std::numeric_limits<std::uint32_t>::max(), "a part number");
        !read)
        return read;
    if (attached_parts == nullptr || index >= attached_parts->size())
        return reader.fail_here("no attached part " + std::to_string(index));
    auto& part = (*attached_parts)[index];
    if (part.empty())
        return reader.fail_here("attached part " + std::to_string(index) + " is used");
    out = std::move(part);
    // A moved-from object need not be empty, so it is replaced by a fresh one; the emptiness check
    // above depends on that to notice a second use.
    part = ByteSource();
    return {};
}

}  // namespace

// Scopes nest: the previous pointer is kept in outer_ and put back by the destructor. They must
// therefore end in reverse order, on the thread that began them.
AttachedParts::AttachedParts(std::vector<ByteSource>& parts) : outer_(attached_parts) {
    attached_parts = &parts;
}

AttachedParts::~AttachedParts() {
    attached_parts = outer_;
}

// Accepts three forms: an array of byte-sized numbers, an object whose one key holds base64 text,
// and an object whose one key holds the number of an attached part. Whatever `out` held is dropped
// first.
Status read_value(Reader& reader, ByteSource& out) {
    out = ByteSource();
    if (reader.peek_value() != '{') {
        return reader.read_array("a sequence", [&]() -> Status {
            std::uint8_t element = 0;
            Status status = read_value(reader, element);
            if (status) out.bytes.push_back(element);
            return status;
        });
    }
    bool seen = false;
    // Kept because the cursor will be inside the object by the time a wrong key shows up, while
    // the failure has to point at its opening brace.
    const std::size_t start = reader.offset();
    return reader.read_object(
        "a sequence",
        [&](std::string_view key) -> Status {
            // `seen` refuses a second member even if its key is a known one, so an object cannot
            // mix or repeat the two forms.
            if ((key != kCompactBytesKey && key != kBytePartKey) || seen)
                return reader.fail_at_offset(start, "invalid type: map, expected a sequence");
            seen = true;
            if (key == kBytePartKey) return take_attached_part(reader, out);
            std::string_view encoded;
            if (Status read = reader.read_plain_string(encoded); !read) return read;
            if (!decode_base64(encoded, out.bytes))
                return reader.fail_here("invalid value: string, expected base64 bytes");
            return {};
        },
        [&]() -> Status {
            // Catches the empty object, for which the member callback does not run.
            if (!seen)
                return reader.fail_at_offset(start, "invalid type: map, expected a sequence");
            return {};
        });
}

// Goes through ByteSource so that a plain byte vector accepts the same three forms. Taking the
// bytes can fail on its own, after the JSON has been read correctly.
Status read_value(Reader& reader, std::vector<std::uint8_t>& out) {
    out.clear();
    ByteSource source;
    if (Status read = read_value(reader, source); !read) return read;
    auto bytes = source.take_bytes();
    if (!bytes) return reader.fail_here("the attached bytes could not be read: " + bytes.error());
    out = std::move(bytes).value();
    return {};
}

void Reader::skip_white_space() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
        ++pos_;
    }
}

// Looks only at the first byte, without consuming it: "tru" passes here and fails later in
// read_literal.
Status Reader::expect_value_start() {
    skip_white_space();
    switch (peek()) {
        case -1:
            return fail_here("EOF while parsing a value");
        case '"':
        case '-':
        case 't':
        case 'f':
        case 'n':
        case '[':
        case '{':
            return {};
        default:
            return is_digit(peek()) ? Status() : fail_here("expected value");
    }
}

// Does not check what follows the word. In "truex" the literal is accepted, and the x is refused
// by the next step, next() inside a container or finish() at the top level.
Status Reader::read_literal(std::string_view word) {
    for (char c : word) {
        if (peek() == -1) return fail_here("EOF while parsing a value");
        if (peek() != static_cast<unsigned char>(c)) return fail_here("expected ident");
        ++pos_;
    }
    return {};
}

// Walks the JSON number grammar without converting anything; `literal` is a view into the text.
// `integral` depends on the spelling, not the value, so "1.0" and "1e2" are not integral.
Status Reader::scan_number(std::string_view& literal, bool& integral) {
    const std::size_t start = pos_;
    const auto digits = [&] {
        while (is_digit(peek())) ++pos_;
    };
    if (peek() == '-') ++pos_;
    if (peek() == '0') {
        ++pos_;
        // JSON allows no leading zeros: "0" and "0.5" pass, "01" stops at the 1.
        if (is_digit(peek())) return fail_here("invalid number");
    } else if (is_digit(peek())) {
        digits();
    } else {
        return fail_here("invalid number");
    }
    integral = true;
    if (peek() == '.') {
        integral = false;
        ++pos_;
        if (!is_digit(peek())) return fail_here("invalid number");
        digits();
    }
    if (peek() == 'e' || peek() == 'E') {
        integral = false;
        ++pos_;
        if (peek() == '+' || peek() == '-') ++pos_;
        if (!is_digit(peek())) return fail_here("invalid number");
        digits();
    }
    literal = text_.substr(start, pos_ - start);
    return {};
}

// Expects a literal that scan_number has accepted. The cursor is already behind it, so a failure
// points at its end.
Status Reader::parse_double(std::string_view literal, double& out) const {
    const auto [end, error] = std::from_chars(literal.data(), literal.data() + literal.size(), out);
    // from_chars reports too large and too small with the same error and leaves `out` unset; the
    // sign of the decimal exponent tells them apart. "1e-400" becomes zero, "1e400" fails.
    if (error == std::errc::result_out_of_range && decimal_exponent(literal) < 0) {
        out = literal.front() == '-' ? -0.0 : 0.0;  // too small for a double: zero, as usual
        return {};
    }
    if (error != std::errc()) return fail_here("number out of range");
    return {};
}

// Describes the value at the cursor for a type mismatch. Scalars are read in full first, so a
// malformed one yields its syntax failure instead; for arrays and objects the opening bracket is
// enough. The cursor must stand at or before the start of the value.
Failure Reader::invalid_type(std::string_view expected) {
    if (Status start = expect_value_start(); !start) return fail(start.error());
    const auto mismatch = [&](std::string_view unexpected, std::size_t offset) {
        return fail_at(offset, "invalid type: " + std::string(unexpected) + ", expected " +
                                   std::string(expected));
    };
    switch (peek()) {
        case '[':
            return mismatch("sequence", pos_);
        case '{':
            return mismatch("map", pos_);
        case 'n':
            if (Status null = read_literal("null"); !null) return fail(null.error());
            return mismatch("null", pos_);
        case 't':
        case 'f': {
            const bool value = peek() == 't';
            if (Status literal = read_literal(value ? "true" : "false"); !literal) {
                return fail(literal.error());
            }
            return mismatch(value ? "boolean `true`" : "boolean `false`", pos_);
        }
        case '"': {
            ++pos_;
            std::string text;
            if (Status read = read_string_contents(text); !read) return fail(read.error());
            return mismatch("string " + describe_string(text), pos_);
        }
        default: {
            std::string_view literal;
            bool integral = false;
            if (Status scanned = scan_number(literal, integral); !scanned) {
                return fail(scanned.error());
            }
            const bool negative = literal.front() == '-';
            const auto magnitude = integer_magnitude(literal.substr(negative ? 1 : 0));
            // Integers are named as such from -2^63 to 2^64 - 1; a larger one is described as a
            // floating point number.
            if (integral && magnitude && (!negative || *magnitude <= (1ULL << 63))) {
                return mismatch("integer `" + std::string(literal) + "`", pos_);
            }
            double value = 0;
            if (Status parsed = parse_double(literal, value); !parsed) return fail(parsed.error());
            std::string number;
            append_json_number(number, value);
            return mismatch("floating point `" + number + "`", pos_);
        }
    }
}

// `out` is set before the word is checked, so it means something only when the returned status is
// ok.
Status Reader::read_bool(bool& out) {
    skip_white_space();
    if (peek() == 't') {
        out = true;
        return read_literal("true");
    }
    if (peek() == 'f') {
        out = false;
        return read_literal("false");
    }
    return invalid_type("a boolean");
}

Status Reader::read_double(double& out) {
    skip_white_space();
    if (peek() != '-' && !is_digit(peek())) return invalid_type("f64");
    std::string_view literal;
    bool integral = false;
    if (Status scanned = scan_number(literal, integral); !scanned) return scanned;
    return parse_double(literal, out);
}

// Accepts integers from 0 to `max`. "-0" counts as 0, while any other negative number is an
// invalid value rather than a wrong type.
Status Reader::read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected) {
    skip_white_space();
    const std::size_t start = pos_;
    std::string_view literal;
    bool integral = false;
    if (peek() != '-' && !is_digit(peek())) return invalid_type(expected);
    if (Status scanned = scan_number(literal, integral); !scanned) return scanned;
    if (!integral) {
        // The cursor goes back to the start so that invalid_type can scan the same literal again
        // and quote it.
        pos_ = start;
        return invalid_type(expected);
    }
    const bool negative = literal.front() == '-';
    const auto magnitude = integer_magnitude(literal.substr(negative ? 1 : 0));
    if (!magnitude || *magnitude > max || (negative && *magnitude != 0)) {
        return fail_here("invalid value: integer `" + std::string(literal) + "`, expected " +
                         std::string(expected));
    }
    out = *magnitude;
    return {};
}

Status Reader::read_signed(std::int64_t& out, std::int64_t min, std::int64_t max,
                           std::string_view expected) {
    skip_white_space();
    const std::size_t start = pos_;
    std::string_view literal;
    bool integral = false;
    if (peek() != '-' && !is_digit(peek())) return invalid_type(expected);
    if (Status scanned = scan_number(literal, integral); !scanned) return scanned;
    if (!integral) {
        pos_ = start;
        return invalid_type(expected);
    }
    const bool negative = literal.front() == '-';
    const auto magnitude = integer_magnitude(literal.substr(negative ? 1 : 0));
    // The most negative value has one more unit of magnitude than the largest.
    const std::uint64_t limit =
        negative ? static_cast<std::uint64_t>(-(min + 1)) + 1 : static_cast<std::uint64_t>(max);
    if (!magnitude || *magnitude > limit) {
        return fail_here("invalid value: integer `" + std::string(literal) + "`, expected " +
                         std::string(expected));
    }
    // Subtracting 1 before the cast and again after it reaches -2^63 without passing through
    // +2^63, which does not fit. Zero is left out because the first subtraction would wrap for
    // "-0".
    out = negative && *magnitude != 0 ? -static_cast<std::int64_t>(*magnitude - 1) - 1
                                      : static_cast<std::int64_t>(*magnitude);
    return {};
}

Status Reader::read_string(std::string& out) {
    skip_white_space();
    if (peek() != '"') return invalid_type("a string");
    ++pos_;
    return read_string_contents(out);
}

// Returns a view into the source text, with no copy, so it is valid only as long as that text.
// Escapes are refused because their decoded form would differ from the raw bytes. Long base64
// strings are read this way.
Status Reader::read_plain_string(std::string_view& out) {
    skip_white_space();
    if (peek() != '"') return invalid_type("a string");
    const std::size_t start = pos_ + 1;
    const std::size_t end = text_.find_first_of("\"\\", start);
    // The first quote or backslash decides: a quote ends the string, a backslash is an escape. A
    // string that is never closed gets the same message.
    if (end == std::string_view::npos || text_[end] != '"')
        return fail_here("invalid value: string with escapes, expected plain text");
    std::string contents;
    ++pos_;
    // Validation (control characters, UTF-8) is the ordinary string reader's.
    const std::size_t before = pos_;
    for (std::size_t i = start; i < end; ++i) {
        if (static_cast<unsigned char>(text_[i]) < 0x20 ||
            static_cast<unsigned char>(text_[i]) >= 0x80) {
            // At the first byte that is not plain ASCII, the whole string is read again by the
            // full reader, which either fails or leaves the cursor past the closing quote. Without
            // escapes its contents equal the raw bytes, so the view is still right.
            pos_ = before;
            if (Status read = read_string_contents(contents); !read) return read;
            out = text_.substr(start, end - start);
            return {};
        }
    }
    pos_ = end + 1;
    out = text_.substr(start, end - start);
    return {};
}

// Starts just after the opening quote and consumes the closing one. Unescaped bytes are appended
// in whole runs, not one by one: for a\nb with an escaped newline, "a" is copied, read_escape adds
// the newline, and a new run starts at "b".
Status Reader::read_string_contents(std::string& out) {
    out.clear();
    std::size_t run = pos_;  // start of the bytes copied as they are
    while (true) {
        const int c = peek();
        if (c == -1) return fail_here("EOF while parsing a string");
        if (c == '"' || c == '\\') {
            out.append(text_, run, pos_ - run);
            ++pos_;
            if (c == '"') return {};
            if (Status escape = read_escape(out); !escape) return escape;
            run = pos_;
        } else if (c < 0x20) {
            return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
        } else if (c < 0x80) {
            ++pos_;
        } else {
            // Steps over a whole sequence at once; a length of 0 marks malformed UTF-8, and
            // without that check the cursor would never advance.
            const std::size_t length = utf8_sequence_length(text_.substr(pos_));
            if (length == 0) return fail_here("invalid UTF-8 in string");
            pos_ += length;
        }
    }
}

Status Reader::read_hex4(std::uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
        if (peek() == -1) return fail_here("EOF while parsing a string");
        const int digit = hex_value(peek());
        if (digit < 0) return fail_here("invalid escape");
        out = out * 16 + static_cast<std::uint32_t>(digit);
        ++pos_;
    }
    return {};
}

// Called with the cursor just after the backslash; appends the decoded character to `out`.
Status Reader::read_escape(std::string& out) {
    const int c = peek();
    if (c == -1) return fail_here("EOF while parsing a string");
    ++pos_;
    switch (c) {
        case '"':
            out += '"';
            return {};
        case '\\':
            out += '\\';
            return {};
        case '/':
            out += '/';
            return {};
        case 'b':
            out += '\b';
            return {};
        case 'f':
            out += '\f';
            return {};
        case 'n':
            out += '\n';
            return {};
        case 'r':
            out += '\r';
            return {};
        case 't':
            out += '\t';
            return {};
        case 'u':
            break;
        default:
            return fail_at(pos_ - 1, "invalid escape");
    }
    std::uint32_t code_point = 0;
    if (Status hex = read_hex4(code_point); !hex) return hex;
    // UTF-16 halves are valid only as a pair, high then low, so a low half met first is refused
    // here.
    if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
        return fail_at(pos_ - 1, "lone trailing surrogate in hex escape");
    }
    if (code_point >= 0xD800 && code_point <= 0xDBFF) {
        if (text_.substr(pos_, 2) != "\\u")
            return fail_here("lone leading surrogate in hex escape");
        pos_ += 2;
        std::uint32_t low = 0;
        if (Status hex = read_hex4(low); !hex) return hex;
        if (low < 0xDC00 || low > 0xDFFF) {
            return fail_at(pos_ - 1, "lone leading surrogate in hex escape");
        }
        // Each half carries ten bits above 0x10000: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
        // 0x1F600.
        code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, code_point);
    return {};
}

// False means that something else is there, still unread for the caller; an n that does not begin
// "null" is a failure, not a false.
Result<bool> Reader::read_null_if_present() {
    skip_white_space();
    if (peek() != 'n') return false;
    if (Status null = read_literal("null"); !null) return fail(null.error());
    return true;
}

// Checks the syntax of what it skips, strings' UTF-8 included, but does not convert numbers, so
// "1e999" is skipped without a range failure. Nested containers recurse through this method.
Status Reader::skip_value() {
    if (Status start = expect_value_start(); !start) return start;
    switch (peek()) {
        case '[':
            return read_array("a sequence", [this] { return skip_value(); });
        case '{':
            return read_object(
                "a map", [this](std::string_view) { return skip_value(); },
                [] { return Status(); });
        case '"': {
            ++pos_;
            std::string ignored;
            return read_string_contents(ignored);
        }
        case 't':
            return read_literal("true");
        case 'f':
            return read_literal("false");
        case 'n':
            return read_literal("null");
        default: {
            std::string_view literal;
            bool integral = false;
            return scan_number(literal, integral);
        }
    }
}

Status Reader::open(Container container, std::string_view expected) {
    skip_white_space();
    if (peek() != (container == Container::Array ? '[' : '{')) return invalid_type(expected);
    // Counts the containers open at the moment, not all of them: 128 may be nested, the next one
    // fails. close() gives the level back.
    if (++depth_ > kMaxDepth) return fail_here("recursion limit exceeded");
    ++pos_;
    return {};
}

// Moves to the next element or key. False means the closing bracket was reached and is still
// unread, for close() to step over. `first` must be true only for the first call in a container,
// as it decides whether a comma is required.
Result<bool> Reader::next(Container container, bool first) {
    const bool object = container == Container::Object;
    const char closing = object ? '}' : ']';
    const char* const eof = object ? "EOF while parsing an object" : "EOF while parsing a list";
    skip_white_space();
    if (peek() == -1) return fail_here(eof);
    if (peek() == closing) return false;
    if (!first) {
        if (peek() != ',') return fail_here(object ? "expected `,` or `}`" : "expected `,` or `]`");
        ++pos_;
        skip_white_space();
        if (peek() == -1) return fail_here(eof);
        // Only reached after a comma, so "[1,]" fails here while "[]" has already returned false.
        if (peek() == closing) return fail_here("trailing comma");
    }
    if (object && peek() != '"') return fail_here("key must be a string");
    return true;
}

Status Reader::read_key(std::string& key) {
    ++pos_;  // the opening quote, checked by next()
    if (Status read = read_string_contents(key); !read) return read;
    // Recorded before white space and the colon are skipped, so that fail_after_key points at the
    // key itself.
    key_end_ = pos_;
    skip_white_space();
    if (peek() == -1) return fail_here("EOF while parsing an object");
    if (peek() != ':') return fail_here("expected `:`");
    ++pos_;
    return {};
}

// Call it only after next() has returned false: it steps over the bracket without looking at it.
void Reader::close() {
    ++pos_;
    --depth_;
}

// Trailing white space is fine; anything else after the top-level value fails, as the 2 in "1 2"
// does.
Status Reader::finish() {
    skip_white_space();
    if (pos_ < text_.size()) return fail_here("trailing characters");
    return {};
}

}  // namespace halvik::json
