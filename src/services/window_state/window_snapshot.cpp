/*
 * Converts the table of window records to and from the bytes of the state file, and tests whether
 * a saved rectangle still touches a monitor. Encoding appends the fields one after another;
 * decoding walks the same order through a bounds-checked cursor and gives up on the whole table at
 * the first bad field. The two must change together, since the format carries no version or field
 * tags. The corner test works in physical pixels, so it scales the saved logical size first.
 */
#include "services/window_state/window_snapshot.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace halvik {

namespace {

static_assert(std::endian::native == std::endian::little,
              "the window-state file is little-endian; add byte swapping for this target");

// Copies the value's bytes in native order, which the assertion above ties to the file's order.
// The width written is that of T, so callers name the type where deduction would pick another, as
// for the one-byte flags.
template <class T>
void put(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

class ByteReader {
  public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

    template <class T>
    bool get(T& value) {
        // `at_` never passes the end, so this subtraction cannot wrap, whereas adding a length
        // taken from the file to `at_` could.
        if (bytes_.size() - at_ < sizeof(T)) return false;
        std::memcpy(&value, bytes_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        return true;
    }
    // Reads a byte instead of copying into the bool, because a bool holding anything but 0 or 1 is
    // undefined behaviour.
    bool get_bool(bool& value) {
        std::uint8_t byte = 0;
        if (!get(byte) || byte > 1) return false;
        value = byte == 1;
        return true;
    }
    bool get_text(std::uint64_t length, std::string& text) {
        if (length > bytes_.size() - at_) return false;
        text.assign(bytes_.substr(at_, length));
        at_ += length;
        return true;
    }

  private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

bool is_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        // The lead byte alone does not rule these out: E0 80 80 decodes to 0, which is overlong,
        // ED A0 80 to the surrogate D800, and F4 90 80 80 to 110000, past the last code point.
        // Overlong two-byte forms never get here, as leads C0 and C1 are refused above.
        const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

}  // namespace

bool WindowSnapshot::is_default() const {
    // `==` on doubles already treats -0.0 as 0.0.
    return *this == WindowSnapshot{};
}

std::string encode_snapshots(const SnapshotTable& table) {
    std::string out;
    put<std::uint64_t>(out, table.size());
    for (const auto& [label, snapshot] : table) {
        put<std::uint64_t>(out, label.size());
        out += label;
        put(out, snapshot.width);
        put(out, snapshot.height);
        put(out, snapshot.x);
        put(out, snapshot.y);
        put(out, snapshot.prior_x);
        put(out, snapshot.prior_y);
        for (const bool flag :
             {snapshot.maximized, snapshot.visible, snapshot.decorated, snapshot.fullscreen})
            put<std::uint8_t>(out, flag ? 1 : 0);
    }
    return out;
}

std::optional<SnapshotTable> decode_snapshots(std::string_view bytes) {
    ByteReader reader(bytes);
    std::uint64_t count = 0;
    if (!reader.get(count)) return std::nullopt;
    SnapshotTable table;
    // Nothing is reserved from `count`: a record takes at least 44 bytes, so an inflated count
    // soon ends in a failed read instead of a large allocation.
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t length = 0;
        std::string label;
        WindowSnapshot snapshot;
        // The reads run left to right and stop at the first failure, so their order here is the
        // file's layout and must match encode_snapshots.
        if (!reader.get(length) || !reader.get_text(length, label) || !is_utf8(label) ||
            !reader.get(snapshot.width) || !reader.get(snapshot.height) ||
            !reader.get(snapshot.x) || !reader.get(snapshot.y) || !reader.get(snapshot.prior_x) ||
            !reader.get(snapshot.prior_y) || !reader.get_bool(snapshot.maximized) ||
            !reader.get_bool(snapshot.visible) || !reader.get_bool(snapshot.decorated) ||
            !reader.get_bool(snapshot.fullscreen))
            return std::nullopt;
        table.insert_or_assign(std::move(label), snapshot);
    }
    return table;
}

std::uint32_t saturating_u32(double value) {
    if (!(value > 0)) return 0;  // negative, zero and NaN
    // Casting a double outside the range of the target integer is undefined, hence the limit
    // before the cast.
    if (value >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value);
}

bool has_corner_on(const Monitor& monitor, std::int32_t x, std::int32_t y, double width,
                   double height) {
    // The saved size is logical and the monitor physical; 32-bit wrapping arithmetic, as the
    // positions are stored.
    const auto w = static_cast<std::int32_t>(
        saturating_u32(static_cast<double>(saturating_u32(width)) * monitor.scale_factor));
    // The fraction is dropped before and after scaling: a height of 600.9 at scale 1.25 becomes
    // 600, then 750.
    const auto h = static_cast<std::int32_t>(
        saturating_u32(static_cast<double>(saturating_u32(height)) * monitor.scale_factor));
    // Signed overflow is undefined, so the sum is formed unsigned, where it wraps, and is then
    // converted back.
    const auto add = [](std::int32_t a, std::int32_t b) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) +
                                         static_cast<std::uint32_t>(b));
    };
    const std::int32_t left = monitor.position.x;
    const std::int32_t top = monitor.position.y;
    const std::int32_t right_edge = add(left, static_cast<std::int32_t>(monitor.size.width));
    const std::int32_t bottom_edge = add(top, static_cast<std::int32_t>(monitor.size.height));
    const auto in_x = [&](std::int32_t p) { return left <= p && p < right_edge; };
    const auto in_y = [&](std::int32_t p) { return top <= p && p < bottom_edge; };
    const std::int32_t right = add(x, w);
    const std::int32_t bottom = add(y, h);
    // The right and bottom corners lie one past the window's last pixel, while the monitor's own
    // far edges are excluded. A window at x = -800 that is 800 wide therefore has its right corner
    // at 0, which counts as on a monitor starting at 0.
    return (in_x(x) && in_y(y)) || (in_x(right) && in_y(y)) ||
           (in_y(bottom) && (in_x(x) || in_x(right)));
}

}  // namespace halvik
