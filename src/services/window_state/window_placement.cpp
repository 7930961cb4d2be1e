/*
 * Turns a remembered window record and the present monitors into a size and, when a monitor
 * matches, a position. The wanted size is chosen first, then the monitor the saved rectangle
 * touches; the size is cut to that work area, and last the corner is clamped using the resulting
 * size. Sizes are compared in logical pixels and positions in physical ones, so the scale of the
 * monitor concerned converts between them. The code keeps no state and makes no window calls.
 */
#include "services/window_state/window_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace halvik {

namespace {

bool usable(double value) {
    return std::isfinite(value) && value > 0;
}

double scale_of(const Monitor& monitor) {
    return usable(monitor.scale_factor) ? monitor.scale_factor : 1.0;
}

// A work area with a zero side counts as unknown, and the whole monitor stands in for it.
PixelRect work_area_of(const Monitor& monitor) {
    if (monitor.work_area_size.width == 0 || monitor.work_area_size.height == 0)
        return {monitor.position.x, monitor.position.y, monitor.size.width, monitor.size.height};
    return {monitor.work_area_position.x, monitor.work_area_position.y,
            monitor.work_area_size.width, monitor.work_area_size.height};
}

// Physical pixels from logical ones, rounded; never outside what 64 bits hold.
std::int64_t physical(double logical, double scale) {
    const double value = std::round(logical * scale);
    // The negated comparisons send NaN to the lower limit, so the cast below never meets a value
    // that 64 bits cannot hold.
    if (!(value > -9e18)) return -9'000'000'000'000'000'000;
    if (!(value < 9e18)) return 9'000'000'000'000'000'000;
    return static_cast<std::int64_t>(value);
}

std::int32_t to_i32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

struct Fitted {
    double value;
    bool cut;  // it was larger than the bound
};

// The minimum gives way to the bound: 50 wanted with a minimum of 200 gives 200 under a bound of
// 1000, but 120 under a bound of 120. Neither counts as cut, since the wanted size did fit.
Fitted fit(double wanted, double bound, double minimum) {
    if (wanted > bound) return {bound, true};
    return {std::max(wanted, std::min(minimum, bound)), false};
}

// `value` within [low, high]; `low` when the range is empty.
std::int64_t clamp_to(std::int64_t value, std::int64_t low, std::int64_t high) {
    return std::max(low, std::min(value, high));
}

}  // namespace

WindowPlacement place_restored_window(const WindowSnapshot& record, bool restore_size,
                                      LogicalSize current, std::span<const Monitor> monitors) {
    const LogicalSize wanted{
        restore_size && usable(record.width) ? record.width : current.width,
        restore_size && usable(record.height) ? record.height : current.height};

    const auto landing = std::find_if(monitors.begin(), monitors.end(), [&](const auto& monitor) {
        return has_corner_on(monitor, record.x, record.y, record.width, record.height);
    });
    if (landing == monitors.end()) {
        // With no monitors at all the bounds stay infinite and only the minimum applies.
        double max_width = std::numeric_limits<double>::infinity();
        double max_height = max_width;
        for (const auto& monitor : monitors) {
            const PixelRect area = work_area_of(monitor);
            max_width = std::min(max_width, area.width / scale_of(monitor));
            max_height = std::min(max_height, area.height / scale_of(monitor));
        }
        return {{fit(wanted.width, max_width, kMinimumRestoredWidth).value,
                 fit(wanted.height, max_height, kMinimumRestoredHeight).value},
                std::nullopt};
    }

    const double scale = scale_of(*landing);
    const PixelRect area = work_area_of(*landing);
    const Fitted width = fit(wanted.width, area.width / scale, kMinimumRestoredWidth);
    const Fitted height = fit(wanted.height, area.height / scale, kMinimumRestoredHeight);

    const std::int64_t left = area.x;
    const std::int64_t top = area.y;
    const std::int64_t right = left + area.width;
    const std::int64_t bottom = top + area.height;
    const std::int64_t outer_width = physical(width.value, scale);
    // At scale 1, on a work area from 0 to 1920, a window 800 wide keeps a strip of 120, so x may
    // run from -680 to 1800. A window narrower than the strip has to stay on the work area with
    // its whole width.
    const std::int64_t strip_width = std::min(outer_width, physical(kReachableStripWidth, scale));
    const std::int64_t strip_height = physical(kReachableStripHeight, scale);
    const std::int64_t saved_x = record.maximized ? record.prior_x : record.x;
    const std::int64_t saved_y = record.maximized ? record.prior_y : record.y;
    // A side cut to the work area starts at its edge; otherwise the window stays where it was
    // left, partly off the work area if need be, as long as a grip of its top edge is on it.
    const std::int64_t x =
        width.cut ? left : clamp_to(saved_x, left - outer_width + strip_width, right - strip_width);
    const std::int64_t y = height.cut ? top : clamp_to(saved_y, top, bottom - strip_height);
    return {{width.value, height.value}, PhysicalPosition{to_i32(x), to_i32(y)}};
}

}  // namespace halvik
