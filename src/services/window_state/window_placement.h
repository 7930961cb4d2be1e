// Where a remembered window may be put back: the saved size and place are whatever the file
// held, and a monitor that has since shrunk, moved or gone must still get a window it can show.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "services/window_state/window_snapshot.h"

namespace halvik {

// A restored window is never smaller than this (logical pixels), unless the work area is: a
// window of a few pixels shows nothing of its page and is hard to find at all.
inline constexpr double kMinimumRestoredWidth = 200;
inline constexpr double kMinimumRestoredHeight = 150;
// The part of a window's top edge (logical pixels) kept on the work area, so its title bar or
// the page's drag strip can be taken with the pointer.
inline constexpr double kReachableStripWidth = 120;
inline constexpr double kReachableStripHeight = 40;

struct WindowPlacement {
    LogicalSize size;  // the inner size to give the window
    // Where to move its outer corner; nothing: it stays where the shell placed the new window.
    std::optional<PhysicalPosition> position;
    bool operator==(const WindowPlacement&) const = default;
};

// Where to put a window whose remembered record is `record` and whose size is now `current`.
//
// The monitor the window lands on is the first of `monitors` with a corner of the saved
// rectangle on it (`has_corner_on`); there the window gets the saved size, cut to that monitor's
// work area, at the saved place (`prior_x`, `prior_y` for a maximised one), moved just enough to
// keep its top strip on the work area, and to the work area's edge along a side it was cut to.
// When no monitor has a corner, the place is left to the shell, so the size is cut to the
// smallest work area of all, which holds wherever the shell puts it. A saved size that is not a
// positive number keeps `current`, and so does every size when `restore_size` is false (the size
// then only decides how much of the window the work area must keep).
WindowPlacement place_restored_window(const WindowSnapshot& record, bool restore_size,
                                      LogicalSize current, std::span<const Monitor> monitors);

}  // namespace halvik
