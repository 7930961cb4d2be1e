// What the window-state service remembers of a window, and the file it keeps it in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "util/geometry.h"

namespace halvik {

// Flags selecting which parts of a window's state are captured, restored and saved.
enum StateAspect : std::uint32_t {
    kStateSize = 1,
    kStatePosition = 2,
    kStateMaximized = 4,
    kStateVisible = 8,
    kStateDecorations = 16,
    kStateFullscreen = 32,
};
using StateAspects = std::uint32_t;
inline constexpr StateAspects kAllStateAspects = 63;

struct WindowSnapshot {
    double width = 0;  // inner size, logical pixels
    double height = 0;
    std::int32_t x = 0;  // outer position, physical pixels
    std::int32_t y = 0;
    std::int32_t prior_x = 0;  // the position before the most recent move
    std::int32_t prior_y = 0;
    bool maximized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;

    bool operator==(const WindowSnapshot&) const = default;
    // Equal to a freshly made record (so -0.0 counts as 0): restoring it changes nothing.
    bool is_default() const;
};

using SnapshotTable = std::map<std::string, WindowSnapshot, std::less<>>;

// The window table, behind one lock.
class WindowSnapshotStore {
  public:
    explicit WindowSnapshotStore(SnapshotTable table = {}) : table_(std::move(table)) {}

    // Runs `work` with the table locked.
    template <class Work>
    auto with_table(Work&& work) {
        std::lock_guard lock(mutex_);
        return work(table_);
    }

  private:
    std::mutex mutex_;
    SnapshotTable table_;
};

// How much of the file start-up reads. A record is 44 bytes and its label; the application keeps
// a record per window label it has had, a few at most, so a file longer than this holds nothing
// worth restoring past this point (and bytes after the last record are ignored anyway).
inline constexpr std::size_t kStateFileReadLimit = std::size_t{64} * 1024;

// The file: a little-endian u64 record count, then per record a u64 label length, the UTF-8
// label, two f64 sizes, four i32 positions and four boolean bytes. No header, no padding.
std::string encode_snapshots(const SnapshotTable& table);
// Nothing for a file that is short, has a length running past its end, a boolean byte other
// than 0 or 1, or a label that is not UTF-8. Bytes after the last record are ignored; of two
// records with one label the later wins.
std::optional<SnapshotTable> decode_snapshots(std::string_view bytes);

// A float size to u32: the fraction dropped, negative and NaN to 0, too large to the maximum.
std::uint32_t saturating_u32(double value);

// Whether a saved rectangle (outer corner x, y; logical size width × height) has a corner on
// the monitor: top-left, else top-right, else one of the bottom corners.
bool has_corner_on(const Monitor& monitor, std::int32_t x, std::int32_t y, double width,
                   double height);

}  // namespace halvik
