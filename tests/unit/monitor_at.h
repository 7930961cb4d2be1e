// Monitors for the window-state tables, written as the rectangles they are.
#pragma once

#include <cstdint>

#include "util/geometry.h"

namespace halvik {

// A monitor at (x, y) of width x height physical pixels; an empty work area is the whole monitor.
inline Monitor monitor_at(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                          double scale_factor, PixelRect work_area = {}) {
    return Monitor{"",
                   {x, y},
                   {width, height},
                   scale_factor,
                   {work_area.x, work_area.y},
                   {work_area.width, work_area.height}};
}

}  // namespace halvik
