// A strict JSON (RFC 8259) pull reader that decodes straight into records and vectors.
//
// There is no document tree: a command argument may be a 40 MB array of bytes, so values are
// decoded in place as they are read. Faults are described in one sentence that names what was
// wrong, e.g. "missing field `url` at line 14 column 9"; the position is the line and the byte
// column (both 1-based) of the byte where the fault was found, or of the end of the text.
//
// A record decoder is a table of fields:
//
//     Status read_value(json::Reader& reader, Point& point) {
//         return json::read_record(reader, point, "struct Point",
//                                  json::field("x", &Point::x), json::field("y", &Point::y));
//     }
//
// Every field is required, a repeated key fails, keys that match no field are skipped with
// their whole value. Put such decoders in the record's namespace so the generic decoders
// (vectors, optionals, nested records) find them.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "util/files/byte_source.h"
#include "util/result.h"

namespace halvik::json {

struct ReaderOptions {
    // Off for texts nobody reads as lines (arguments sent by a page): the descriptions then
    // carry no " at line L column C".
    bool positions = true;
};

class Reader {
  public:
    explicit Reader(std::string_view text, ReaderOptions options = {});

    // Each read consumes exactly one value (with the white space before it). `expected`
    // names the wanted type in a mismatch: "invalid type: string \"1\", expected u8".
    Status read_bool(bool& out);
    Status read_double(double& out);  // any JSON number
    Status read_string(std::string& out);
    // A string without escapes, as a view into the text (no copy: the compact bytes of a large
    // upload are tens of megabytes). Strings with escapes fail like a type mismatch.
    Status read_plain_string(std::string_view& out);
    // Integer syntax only (no fraction, no exponent), within [min, max].
    Status read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected);
    Status read_signed(std::int64_t& out, std::int64_t min, std::int64_t max,
                       std::string_view expected);
    // Consumes the next value if it is `null` and says whether it was.
    Result<bool> read_null_if_present();
    // Consumes one value of any type, checking its syntax as strictly as a read would (only
    // the size of a number goes unchecked).
    Status skip_value();

    // Reads an array; `read_element()` is called once per element and must consume it.
    template <class ReadElement>
    Status read_array(std::string_view expected, ReadElement&& read_element);
    // Reads an object; `read_member(key)` is called once per member with the colon consumed,
    // and must consume the value. `at_end()` runs on the closing brace, before it is consumed,
    // so a fault it reports points at the brace.
    template <class ReadMember, class AtEnd>
    Status read_object(std::string_view expected, ReadMember&& read_member, AtEnd&& at_end);

    // Only white space may follow the value.
    Status finish();

    // The first byte of the next value ('{', '[', '"', 't', a digit…), or -1 at the end.
    int peek_value();
    // Where the next byte is read; a fault can later be placed there with fail_at_offset.
    std::size_t offset() const { return pos_; }
    Failure fail_at_offset(std::size_t offset, std::string message) const {
        return fail_at(offset, std::move(message));
    }

    // A fault at the next byte to read.
    Failure fail_here(std::string message) const;
    // A fault about the key just read, placed right after it.
    Failure fail_after_key(std::string message) const;

  private:
    enum class Container { Array, Object };
    Status open(Container container, std::string_view expected);
    // Before each element or member: true if one follows (after its comma), false at the
    // closing bracket, which `close()` consumes. `first` is true before the first one.
    Result<bool> next(Container container, bool first);
    Status read_key(std::string& key);
    void close();

    Failure fail_at(std::size_t offset, std::string message) const;
    Failure invalid_type(std::string_view expected);
    Status expect_value_start();
    Status scan_number(std::string_view& literal, bool& integral);
    Status parse_double(std::string_view literal, double& out) const;
    Status read_literal(std::string_view word);
    Status read_string_contents(std::string& out);
    Status read_escape(std::string& out);
    Status read_hex4(std::uint32_t& out);
    void skip_white_space();
    int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }

    std::string_view text_;
    ReaderOptions options_;
    std::size_t pos_ = 0;
    std::size_t key_end_ = 0;
    int depth_ = 0;
};

template <class ReadElement>
Status Reader::read_array(std::string_view expected, ReadElement&& read_element) {
    if (Status opened = open(Container::Array, expected); !opened) return opened;
    for (bool first = true;; first = false) {
        Result<bool> more = next(Container::Array, first);
        if (!more) return fail(more.error());
        if (!*more) break;
        if (Status element = read_element(); !element) return element;
    }
    close();
    return {};
}

template <class ReadMember, class AtEnd>
Status Reader::read_object(std::string_view expected, ReadMember&& read_member, AtEnd&& at_end) {
    if (Status opened = open(Container::Object, expected); !opened) return opened;
    std::string key;
    for (bool first = true;; first = false) {
        Result<bool> more = next(Container::Object, first);
        if (!more) return fail(more.error());
        if (!*more) break;
        if (Status read = read_key(key); !read) return read;
        if (Status member = read_member(std::string_view(key)); !member) return member;
    }
    if (Status end = at_end(); !end) return end;
    close();
    return {};
}

// The decoders of plain types; records add theirs next to the record.

inline Status read_value(Reader& reader, bool& out) {
    return reader.read_bool(out);
}
inline Status read_value(Reader& reader, double& out) {
    return reader.read_double(out);
}
inline Status read_value(Reader& reader, std::string& out) {
    return reader.read_string(out);
}

namespace detail {
template <class T>
constexpr std::string_view integer_name() {
    constexpr std::array<std::string_view, 4> unsigned_names{"u8", "u16", "u32", "u64"};
    constexpr std::array<std::string_view, 4> signed_names{"i8", "i16", "i32", "i64"};
    constexpr std::size_t index = sizeof(T) == 1 ? 0 : sizeof(T) == 2 ? 1 : sizeof(T) == 4 ? 2 : 3;
    return std::is_signed_v<T> ? signed_names[index] : unsigned_names[index];
}
}  // namespace detail

template <std::unsigned_integral T>
requires(!std::same_as<T, bool>) Status read_value(Reader& reader, T& out) {
    std::uint64_t value = 0;
    Status status =
        reader.read_unsigned(value, std::numeric_limits<T>::max(), detail::integer_name<T>());
    if (status) out = static_cast<T>(value);
    return status;
}

template <std::signed_integral T>
Status read_value(Reader& reader, T& out) {
    std::int64_t value = 0;
    Status status = reader.read_signed(value, std::numeric_limits<T>::min(),
                                       std::numeric_limits<T>::max(), detail::integer_name<T>());
    if (status) out = static_cast<T>(value);
    return status;
}

template <class T>
Status read_value(Reader& reader, std::vector<T>& out) {
    out.clear();
    return reader.read_array("a sequence", [&]() -> Status {
        T element{};
        Status status = read_value(reader, element);
        if (status) out.push_back(std::move(element));
        return status;
    });
}

inline constexpr std::string_view kCompactBytesKey = "__halvik_bytes__";
inline constexpr std::string_view kBytePartKey = "__halvik_part__";

// Byte arrays a call carried beside its JSON text. While one is in scope on a thread, reading
// {"__halvik_part__":N} there takes part N out of it.
class AttachedParts {
  public:
    explicit AttachedParts(std::vector<ByteSource>& parts);
    ~AttachedParts();
    AttachedParts(const AttachedParts&) = delete;
    AttachedParts& operator=(const AttachedParts&) = delete;

  private:
    std::vector<ByteSource>* outer_;
};

// Bytes: a JSON array of integers from 0 to 255, or a form in which the page bridge carries a
// typed array: {"__halvik_bytes__":"<base64>"} (the same bytes, a quarter of the text), or
// {"__halvik_part__":N}, an attached part (see AttachedParts), each usable once.
Status read_value(Reader& reader, std::vector<std::uint8_t>& out);
// The same forms; an attached part is taken as it is, spooled or not.
Status read_value(Reader& reader, ByteSource& out);

// `null` or the value; the key itself is still required.
template <class T>
Status read_value(Reader& reader, std::optional<T>& out) {
    Result<bool> null = reader.read_null_if_present();
    if (!null) return fail(null.error());
    if (*null) {
        out.reset();
        return {};
    }
    T value{};
    Status status = read_value(reader, value);
    if (status) out = std::move(value);
    return status;
}

template <class Record, class Member>
struct Field {
    std::string_view name;
    Member Record::*member;
};

template <class Record, class Member>
constexpr Field<Record, Member> field(std::string_view name, Member Record::*member) {
    return {name, member};
}

// Reads an object whose members named `names` are each read by `read_member(index)`: a repeated
// one fails, each one `required` marks must be there, keys that match none are skipped with their
// whole value. `expected` names the object in a type mismatch.
template <std::size_t N, class ReadMember>
Status read_members(Reader& reader, std::string_view expected,
                    const std::array<std::string_view, N>& names,
                    const std::array<bool, N>& required, ReadMember&& read_member) {
    std::array<bool, N> seen{};
    auto read_one = [&](std::string_view key) -> Status {
        auto named = std::find(names.begin(), names.end(), key);
        if (named == names.end()) return reader.skip_value();
        const auto index = static_cast<std::size_t>(named - names.begin());
        if (seen[index]) return reader.fail_after_key("duplicate field `" + std::string(key) + "`");
        seen[index] = true;
        return read_member(index);
    };
    auto check_required_seen = [&]() -> Status {
        for (std::size_t index = 0; index < N; ++index) {
            if (required[index] && !seen[index]) {
                return reader.fail_here("missing field `" + std::string(names[index]) + "`");
            }
        }
        return {};
    };
    return reader.read_object(expected, read_one, check_required_seen);
}

// Reads an object into `record` by the given fields, every one required; `expected` names the
// record in a type mismatch ("struct WindowConfig").
template <class Record, class... Members>
Status read_record(Reader& reader, Record& record, std::string_view expected,
                   const Field<Record, Members>&... fields) {
    constexpr std::size_t kCount = sizeof...(Members);
    const std::array<std::string_view, kCount> names{fields.name...};
    std::array<bool, kCount> required{};
    required.fill(true);
    return read_members(reader, expected, names, required, [&](std::size_t index) -> Status {
        Status result;
        std::size_t position = 0;
        ((position++ == index ? void(result = read_value(reader, record.*(fields.member)))
                              : void()),
         ...);
        return result;
    });
}

// Reads a whole text as one value of type T.
template <class T>
Result<T> read_document(std::string_view text, ReaderOptions options = {}) {
    Reader reader(text, options);
    T value{};
    if (Status status = read_value(reader, value); !status) return fail(status.error());
    if (Status status = reader.finish(); !status) return fail(status.error());
    return value;
}

}  // namespace halvik::json
