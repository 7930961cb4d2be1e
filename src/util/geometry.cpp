/*
 * Converts monitor areas from logical to physical pixels by multiplying with the scale and
 * rounding.
 */
#include "util/geometry.h"

#include <cmath>
#include <utility>

namespace halvik {

namespace {

// Positions may be negative, and halves round away from zero: -3 at scale 1.5 is -4.5 and becomes
// -5.
PhysicalPosition physical_position(const LogicalRect& rect, double scale) {
    return {static_cast<std::int32_t>(std::lround(rect.x * scale)),
            static_cast<std::int32_t>(std::lround(rect.y * scale))};
}

PhysicalSize physical_size(const LogicalRect& rect, double scale) {
    return {physical_length(rect.width, scale), physical_length(rect.height, scale)};
}

}  // namespace

// The test comes before the unsigned cast, which would turn a negative length into a huge one.
std::uint32_t physical_length(int logical, double scale) {
    return logical <= 0 ? 0u : static_cast<std::uint32_t>(std::lround(logical * scale));
}

Monitor monitor_at_scale(std::string name, const LogicalRect& area, const LogicalRect& work_area,
                         double scale) {
    return Monitor{
        std::move(name), physical_position(area, scale),      physical_size(area, scale),
        scale,           physical_position(work_area, scale), physical_size(work_area, scale)};
}

}  // namespace halvik
