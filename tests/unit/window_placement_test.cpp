/*
 * Checks where a restored window goes and how large it becomes, given its saved record, its
 * current size and the monitors present. Sizes are in logical pixels and positions in physical
 * ones, so the scale of the monitor the window lands on enters into the sums. The first test is a
 * table with one rule or boundary per row; the second sweeps extreme numbers and checks bounds
 * instead of exact results. An expected placement without a position means that the shell chooses
 * the place.
 */
#include "services/window_state/window_placement.h"

#include <gtest/gtest.h>

#include "monitor_at.h"

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

namespace halvik {

// GoogleTest finds this printer through the namespace of WindowPlacement, so it has to stand
// outside the unnamed namespace below, where that lookup would miss it.
void PrintTo(const WindowPlacement& placement, std::ostream* out) {
    *out << placement.size.width << "x" << placement.size.height << " at ";
    if (placement.position)
        *out << placement.position->x << "," << placement.position->y;
    else
        *out << "the shell's place";
}

namespace {

// A 1920x1080 monitor with a 40-pixel panel along its bottom, and a HiDPI one to its right.
const Monitor kPanelled = monitor_at(0, 0, 1920, 1080, 1.0, {0, 0, 1920, 1040});
// At scale 2 its 2560x1440 physical pixels are 1280x720 logical ones, the smallest work area in
// the tests that use two monitors.
const Monitor kHiDpi = monitor_at(1920, 0, 2560, 1440, 2.0, {1920, 0, 2560, 1440});
// A panel along the top instead; and a monitor that names no work area (the whole of it).
const Monitor kTopPanel = monitor_at(0, 0, 1920, 1080, 1.0, {0, 60, 1920, 1020});
const Monitor kNoWorkArea = monitor_at(0, 0, 1280, 1024, 1.0, {});
// Smaller than the smallest restored size, so raising a window to that size and cutting it to the
// monitor conflict; the cut wins.
const Monitor kTiny = monitor_at(0, 0, 100, 100, 1.0, {});

// The size the window has before restoring, used when the record's own size is unusable or is not
// to be restored.
constexpr LogicalSize kCurrent{1200, 780};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Still within 32 bits, but so far out that no corner of a window saved there reaches a monitor,
// even at a size of 30000.
constexpr std::int32_t kFar = -2'000'000'000;

WindowSnapshot saved(double width, double height, std::int32_t x, std::int32_t y) {
    WindowSnapshot record;
    record.width = width;
    record.height = height;
    record.x = x;
    record.y = y;
    return record;
}

// The record's own position is the monitor's origin, where a maximised window sits; the place to
// return to is in the prior fields. The first finds the monitor, the second is what gets restored.
WindowSnapshot maximised(double width, double height, std::int32_t prior_x, std::int32_t prior_y) {
    WindowSnapshot record = saved(width, height, 0, 0);
    record.maximized = true;
    record.prior_x = prior_x;
    record.prior_y = prior_y;
    return record;
}

struct Case {
    const char* label;
    std::vector<Monitor> monitors;
    WindowSnapshot record;
    WindowPlacement expected;
    // Rows leave this out unless they test a window that keeps its current size.
    bool restore_size = true;
};

TEST(WindowPlacement, KeepsWhatFitsAndCutsWhatNoMonitorCanHold) {
    const std::vector<Monitor> one{kPanelled};
    const std::vector<Monitor> two{kPanelled, kHiDpi};
    // A window must keep 120 logical pixels of its width within reach, and its top at least 40
    // above the work area's lower end. At x 1800 on a 1920-wide monitor exactly 120 show, so it
    // stays; 1900 goes back to 1800. To the left, 800 wide at -750 shows 50 and moves to -680. At
    // scale 2 the grip is 240 physical pixels, so 4470 becomes 1920 + 2560 - 240 = 4240. Unusable
    // sizes are replaced one dimension at a time: an infinite width becomes 1200 while the height
    // of 600 is kept.
    const Case cases[] = {
        {"fits: as saved",
         one,
         saved(800, 600, 100, 100),
         {{800, 600}, PhysicalPosition{100, 100}}},
        {"fractional logical size kept",
         one,
         saved(800.5, 600.25, 100, 100),
         {{800.5, 600.25}, PhysicalPosition{100, 100}}},
        {"larger than the work area: fills it",
         one,
         saved(30000, 30000, 100, 100),
         {{1920, 1040}, PhysicalPosition{0, 0}}},
        {"only wider: cut and put at the left edge",
         one,
         saved(5000, 600, 300, 200),
         {{1920, 600}, PhysicalPosition{0, 200}}},
        {"only taller: cut and put at the top",
         one,
         saved(800, 5000, 300, 200),
         {{800, 1040}, PhysicalPosition{300, 0}}},
        {"huge, landing by its bottom-right corner",
         one,
         saved(30000, 30000, -29000, -29000),
         {{1920, 1040}, PhysicalPosition{0, 0}}},
        {"on no monitor: the shell places it",
         one,
         saved(800, 600, kFar, kFar),
         {{800, 600}, std::nullopt}},
        {"on no monitor and huge: cut to the work area",
         one,
         saved(30000, 30000, kFar, kFar),
         {{1920, 1040}, std::nullopt}},
        {"on no monitor: cut to the smallest work area of all",
         two,
         saved(1500, 900, 5000, 4000),
         {{1280, 720}, std::nullopt}},
        {"1x1: raised to the smallest restored size",
         one,
         saved(1, 1, 100, 100),
         {{kMinimumRestoredWidth, kMinimumRestoredHeight}, PhysicalPosition{100, 100}}},
        {"0x0: the window keeps its size",
         one,
         saved(0, 0, 100, 100),
         {kCurrent, PhysicalPosition{100, 100}}},
        {"negative and NaN sizes: the window keeps its size",
         one,
         saved(-5, kNaN, 100, 100),
         {kCurrent, PhysicalPosition{100, 100}}},
        {"infinite size: the window keeps its size",
         one,
         saved(std::numeric_limits<double>::infinity(), 600, 100, 100),
         {{kCurrent.width, 600}, PhysicalPosition{100, 100}}},
        {"title bar above the monitor: brought down to its top",
         one,
         saved(800, 600, 100, -500),
         {{800, 600}, PhysicalPosition{100, 0}}},
        {"title bar under a top panel: brought below it",
         {kTopPanel},
         saved(800, 600, 100, 10),
         {{800, 600}, PhysicalPosition{100, 60}}},
        {"top at the bottom edge: a strip kept above the panel",
         one,
         saved(800, 600, 100, 1070),
         {{800, 600}, PhysicalPosition{100, 1040 - 40}}},
        {"mostly off to the right: kept while a grip shows",
         one,
         saved(800, 600, 1800, 100),
         {{800, 600}, PhysicalPosition{1800, 100}}},
        {"further off to the right: a grip brought back",
         one,
         saved(800, 600, 1900, 100),
         {{800, 600}, PhysicalPosition{1920 - 120, 100}}},
        {"mostly off to the left: a grip brought back",
         one,
         saved(800, 600, -750, 100),
         {{800, 600}, PhysicalPosition{120 - 800, 100}}},
        {"raised to the smallest size: the grip counts the raised width",
         one,
         saved(100, 600, -50, 100),
         {{kMinimumRestoredWidth, 600}, PhysicalPosition{-50, 100}}},
        {"monitor smaller than the smallest size: filled, whole",
         {kTiny},
         saved(50, 50, -20, 10),
         {{100, 100}, PhysicalPosition{0, 10}}},
        {"HiDPI monitor: its work area in logical pixels",
         two,
         saved(30000, 30000, 2000, 100),
         {{1280, 720}, PhysicalPosition{1920, 0}}},
        {"HiDPI monitor: fits",
         two,
         saved(600, 300, 2400, 100),
         {{600, 300}, PhysicalPosition{2400, 100}}},
        {"HiDPI monitor: the grip in physical pixels",
         two,
         saved(600, 300, 4470, 100),
         {{600, 300}, PhysicalPosition{1920 + 2560 - 240, 100}}},
        {"the first monitor with a corner decides",
         two,
         saved(600, 300, 1000, 0),
         {{600, 300}, PhysicalPosition{1000, 0}}},
        {"no work area given: the whole monitor",
         {kNoWorkArea},
         saved(30000, 30000, 10, 10),
         {{1280, 1024}, PhysicalPosition{0, 0}}},
        {"maximised: returns to its place before",
         one,
         maximised(640, 480, 300, 200),
         {{640, 480}, PhysicalPosition{300, 200}}},
        {"maximised with a place before far away: a grip brought back",
         one,
         maximised(640, 480, kFar, kFar),
         {{640, 480}, PhysicalPosition{120 - 640, 0}}},
        {"size not restored: the current one decides the grip",
         one,
         saved(30000, 30000, 1900, 100),
         {kCurrent, PhysicalPosition{1920 - 120, 100}},
         false},
        {"no monitors at all",
         {},
         saved(1, 30000, 100, 100),
         {{kMinimumRestoredWidth, 30000}, std::nullopt}},
    };
    for (const auto& c : cases) {
        // The current size is the same for all rows, so a result of 1200x780 shows that the saved
        // size was not used.
        EXPECT_EQ(place_restored_window(c.record, c.restore_size, kCurrent, c.monitors), c.expected)
            << c.label;
    }
}

// Positions and sizes from the ends of their ranges, on monitors at the ends of theirs: the
// placement stays on the landing monitor's work area and never overflows.
TEST(WindowPlacement, ExtremeNumbersStayOnTheWorkArea) {
    // The right edge, 2147483000, lies 647 below the 32-bit maximum, and the top lies 648 above
    // the minimum. Adding a window's size or a margin here in 32 bits could therefore overflow.
    const Monitor edge = monitor_at(2147482000, -2147483000, 1000, 1000, 1.0, {});
    // 2147482500 lies 500 pixels inside the monitor horizontally. With y at the minimum, a
    // 999-pixel window there reaches 351 pixels into the monitor, so the sweep does include
    // landings.
    const std::int32_t extremes[] = {std::numeric_limits<std::int32_t>::min(), -1, 0, 2147482500,
                                     std::numeric_limits<std::int32_t>::max()};
    // 0 and NaN fall back to the current size, whose width of 1200 must still be cut to 1000; 1
    // goes through the raise to the smallest size.
    const double sizes[] = {0, 1, 999, 1e9, 1e300, kNaN};
    for (const std::int32_t x : extremes) {
        for (const std::int32_t y : extremes) {
            for (const double size : sizes) {
                const auto placement =
                    place_restored_window(saved(size, size, x, y), true, kCurrent, {&edge, 1});
                // The size limit holds without a position too, because a window that lands nowhere
                // is still cut to fit.
                EXPECT_LE(placement.size.width, 1000);
                EXPECT_LE(placement.size.height, 1000);
                if (!placement.position) continue;
                // The sums are made in 64 bits so that the checks can't overflow themselves. The
                // top edge must lie on the monitor, while horizontally some overlap is enough.
                // Adding the logical width to a physical x is valid because the scale is 1.
                const std::int64_t px = placement.position->x;
                const std::int64_t py = placement.position->y;
                EXPECT_TRUE(py >= edge.position.y && py < std::int64_t{edge.position.y} + 1000)
                    << x << "," << y << " " << size;
                EXPECT_TRUE(px + placement.size.width > edge.position.x &&
                            px < std::int64_t{edge.position.x} + 1000)
                    << x << "," << y << " " << size;
            }
        }
    }
}

}  // namespace
}  // namespace halvik
