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

}  // namespace halvik
