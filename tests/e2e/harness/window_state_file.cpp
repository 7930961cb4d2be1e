/*
 * Turns window records into the bytes of the state file and back, entirely in memory. Encoding
 * appends raw values to a string, and decoding takes them off the front of a view in the same
 * order. The width of each field in StateRecord fixes its width in the file, so a change to a
 * field's type or position has to be made in both directions.
 */
#include "harness/window_state_file.h"

#include <bit>
#include <cstring>
#include <sstream>

namespace halvik::e2e {
namespace fs = std::filesystem;

namespace {

template <class T>
void put(std::string& out, T value) {
    // Values are copied as they lie in memory, which matches the file's byte order only on a
    // little-endian machine; others fail to compile.
    static_assert(std::endian::native == std::endian::little);
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// Reads from the front of a view it does not own, so the bytes must outlive it. A read that finds
// too few bytes returns false and leaves both the position and the target as they were.
class Cursor {
  public:
    explicit Cursor(std::string_view bytes) : rest_(bytes) {}

    template <class T>
    bool take(T& value) {
        if (rest_.size() < sizeof(T)) return false;
        std::memcpy(&value, rest_.data(), sizeof(T));
        rest_.remove_prefix(sizeof(T));
        return true;
    }
    bool take_text(std::uint64_t length, std::string& text) {
        // The full 64-bit length is checked against what remains before it is used, so an absurd
        // length ends in false and not in a huge copy.
        if (rest_.size() < length) return false;
        text.assign(rest_.substr(0, length));
        rest_.remove_prefix(length);
        return true;
    }
    // The byte is consumed and stored before its range is checked, so a 2 returns false but has
    // already moved the cursor on.
    bool take_flag(std::uint8_t& flag) { return take(flag) && flag <= 1; }
    bool at_end() const { return rest_.empty(); }

  private:
    std::string_view rest_;
};

}  // namespace

std::string to_string(const StateRecord& record) {
    std::ostringstream text;
    // The flags are cast to int because a stream would print a uint8_t as a character.
    text << '"' << record.label << "\" " << record.width << 'x' << record.height << " at "
         << record.x << ',' << record.y << " prior " << record.prior_x << ',' << record.prior_y
         << " maximized=" << int(record.maximized) << " visible=" << int(record.visible)
         << " decorated=" << int(record.decorated) << " fullscreen=" << int(record.fullscreen);
    return text.str();
}

fs::path window_state_path(const TempHome& home) {
    return home.config_dir() / kBundleIdentifier / ".window-state";
}

// One record labelled "vorn" takes 8 + 8 + 4 + 16 + 16 + 4 = 56 bytes, and an empty list just the
// 8 of the count. Flags go out unchecked, so a file written with a flag of 2 is refused by
// decode_state_file().
std::string encode_state_file(const std::vector<StateRecord>& records) {
    std::string out;
    put<std::uint64_t>(out, records.size());
    for (const auto& record : records) {
        put<std::uint64_t>(out, record.label.size());
        out += record.label;
        put(out, record.width);
        put(out, record.height);
        for (const std::int32_t value : {record.x, record.y, record.prior_x, record.prior_y})
            put(out, value);
        for (const std::uint8_t flag :
             {record.maximized, record.visible, record.decorated, record.fullscreen})
            put(out, flag);
    }
    return out;
}

std::optional<std::vector<StateRecord>> decode_state_file(std::string_view bytes) {
    Cursor cursor(bytes);
    std::uint64_t count = 0;
    if (!cursor.take(count)) return std::nullopt;
    std::vector<StateRecord> records;
    // The count is not used to reserve memory: one that is too large simply fails at the first
    // record that is not there.
    for (std::uint64_t i = 0; i < count; ++i) {
        StateRecord record;
        std::uint64_t length = 0;
        if (!cursor.take(length) || !cursor.take_text(length, record.label) ||
            !cursor.take(record.width) || !cursor.take(record.height) || !cursor.take(record.x) ||
            !cursor.take(record.y) || !cursor.take(record.prior_x) ||
            !cursor.take(record.prior_y) || !cursor.take_flag(record.maximized) ||
            !cursor.take_flag(record.visible) || !cursor.take_flag(record.decorated) ||
            !cursor.take_flag(record.fullscreen))
            return std::nullopt;
        records.push_back(std::move(record));
    }
    if (!cursor.at_end()) return std::nullopt;
    return records;
}

}  // namespace halvik::e2e
