// The window-state file, as read back at start-up: any bytes decode to a table or to nothing, a
// decoded table is written back in canonical form that decodes to the same bytes again, and the
// restore arithmetic takes whatever numbers the file held: the placement it makes always has a
// finite size no larger than the work area it lands on, and a top edge on that work area.
#include <cmath>
#include <cstdint>
#include <span>
#include <string>

#include "../unit/monitor_at.h"
#include "fuzz_check.h"
#include "services/window_state/window_placement.h"
#include "services/window_state/window_snapshot.h"

namespace {

// Monitors a saved window may be checked against: an ordinary one, one far from the origin
// whose edges wrap in 32 bits, and fractional and huge scale factors.
using halvik::monitor_at;
const halvik::Monitor kMonitors[] = {
    monitor_at(0, 0, 1920, 1080, 1.0),
    monitor_at(2147483000, -2147483000, 4294967295u, 4294967295u, 2.0),
    monitor_at(-1280, 0, 1280, 1024, 1.25),
    monitor_at(0, 0, 800, 600, 1e300),
    monitor_at(0, 0, 1920, 1080, 1.0, {80, 100, 1840, 980}),
    monitor_at(1920, 0, 2560, 1440, 2.0, {1920, 40, 2560, 1400}),
};

void check_placement(const halvik::WindowSnapshot& snapshot, bool restore_size,
                     std::span<const halvik::Monitor> monitors) {
    constexpr halvik::LogicalSize kCurrent{1200, 780};
    const auto placement =
        halvik::place_restored_window(snapshot, restore_size, kCurrent, monitors);
    FUZZ_CHECK(std::isfinite(placement.size.width) && placement.size.width >= 0);
    FUZZ_CHECK(std::isfinite(placement.size.height) && placement.size.height >= 0);
    const halvik::Monitor* landing = nullptr;
    for (const auto& monitor : monitors) {
        if (halvik::has_corner_on(monitor, snapshot.x, snapshot.y, snapshot.width,
                                  snapshot.height)) {
            landing = &monitor;
            break;
        }
    }
    FUZZ_CHECK(placement.position.has_value() == (landing != nullptr));
    if (landing == nullptr) return;
    halvik::PixelRect area{landing->work_area_position.x, landing->work_area_position.y,
                           landing->work_area_size.width, landing->work_area_size.height};
    if (area.width == 0 || area.height == 0)
        area = {landing->position.x, landing->position.y, landing->size.width,
                landing->size.height};
    const double scale = landing->scale_factor;
    FUZZ_CHECK(placement.size.width <= area.width / scale + 1e-9);
    FUZZ_CHECK(placement.size.height <= area.height / scale + 1e-9);
    const std::int64_t y = placement.position->y;
    FUZZ_CHECK(y >= area.y);
    FUZZ_CHECK(y <= std::int64_t{area.y} + area.height);
    const std::int64_t x = placement.position->x;
    FUZZ_CHECK(x <= std::int64_t{area.x} + area.width);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto table = halvik::decode_snapshots(halvik::fuzz::as_text(data, size));
    if (!table) return 0;

    // Later duplicates and trailing bytes drop out, nothing is added.
    const std::string encoded = halvik::encode_snapshots(*table);
    FUZZ_CHECK(encoded.size() <= size);
    const auto decoded_again = halvik::decode_snapshots(encoded);
    FUZZ_CHECK(decoded_again.has_value());
    FUZZ_CHECK(decoded_again->size() == table->size());
    // Compared as bytes: a NaN size is not equal to itself as a double, yet must survive.
    FUZZ_CHECK(halvik::encode_snapshots(*decoded_again) == encoded);

    for (const auto& [label, snapshot] : *table) {
        (void)snapshot.is_default();
        (void)halvik::saturating_u32(snapshot.width);
        for (const auto& monitor : kMonitors) {
            (void)halvik::has_corner_on(monitor, snapshot.x, snapshot.y, snapshot.width,
                                        snapshot.height);
            (void)halvik::has_corner_on(monitor, snapshot.prior_x, snapshot.prior_y,
                                        snapshot.height, snapshot.width);
            check_placement(snapshot, true, {&monitor, 1});
        }
        check_placement(snapshot, true, kMonitors);
        check_placement(snapshot, false, kMonitors);
        check_placement(snapshot, true, {});
    }
    return 0;
}
