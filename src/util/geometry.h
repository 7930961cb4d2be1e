// Sizes, points and monitors on the screen, in one place for the shell, its backends and the
// window-state service.
#pragma once

#include <cstdint>
#include <string>

namespace halvik {

// A point in physical pixels of the global screen coordinates.
struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PhysicalSize&) const = default;
};

// A rectangle in physical pixels of the global screen coordinates.
struct PixelRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PixelRect&) const = default;
};

// A size in logical pixels (physical ones divided by the monitor's scale).
struct LogicalSize {
    double width = 0;
    double height = 0;
    bool operator==(const LogicalSize&) const = default;
};

struct Monitor {
    std::string name;
    PhysicalPosition position;
    PhysicalSize size;
    double scale_factor = 1.0;
    // The part of the monitor windows may cover: without the panels and docks that reserve room.
    // Empty where the desktop does not say.
    PhysicalPosition work_area_position;
    PhysicalSize work_area_size;
};

// A rectangle as toolkits give a monitor's areas: in logical pixels, whose position may be
// negative and whose size an odd toolkit may give as nothing or less.
struct LogicalRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A logical length at `scale` in physical pixels, rounded to the nearest; nothing or less is
// nothing.
std::uint32_t physical_length(int logical, double scale);

// The monitor `name` whose area and work area are given in logical pixels at `scale`, in
// physical pixels (rounded to the nearest; a size of nothing or less is nothing).
Monitor monitor_at_scale(std::string name, const LogicalRect& area, const LogicalRect& work_area,
                         double scale);

}  // namespace halvik
