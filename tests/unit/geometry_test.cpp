#include "util/geometry.h"

#include <gtest/gtest.h>

namespace halvik {
namespace {

// Toolkits give a monitor's areas in logical pixels; the shell keeps physical ones.
TEST(GeometryTest, MonitorAtScaleIsInPhysicalPixels) {
    const Monitor at_one = monitor_at_scale("A", {0, 0, 1920, 1080}, {0, 32, 1920, 1048}, 1.0);
    EXPECT_EQ(at_one.position, (PhysicalPosition{0, 0}));
    EXPECT_EQ(at_one.size, (PhysicalSize{1920, 1080}));
    EXPECT_EQ(at_one.work_area_position, (PhysicalPosition{0, 32}));
    EXPECT_EQ(at_one.work_area_size, (PhysicalSize{1920, 1048}));

    // A monitor left of the primary one, at a fractional scale: rounded to the nearest pixel.
    const Monitor left = monitor_at_scale("B", {-1281, -3, 1281, 721}, {-1281, 0, 1281, 0}, 1.5);
    EXPECT_EQ(left.name, "B");
    EXPECT_EQ(left.scale_factor, 1.5);
    EXPECT_EQ(left.position, (PhysicalPosition{-1922, -5}));
    EXPECT_EQ(left.size, (PhysicalSize{1922, 1082}));
    // A work area the toolkit gives no room is empty, never a wrapped-around size.
    EXPECT_EQ(left.work_area_size, (PhysicalSize{1922, 0}));
    EXPECT_EQ(physical_length(-5, 2.0), 0u);
}

}  // namespace
}  // namespace halvik
