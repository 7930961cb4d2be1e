// Real input through the X server's test extension (xdotool), as a user's keyboard and mouse
// give it: the window manager, GTK and the web view see ordinary device events. Nothing is sent
// to a window directly, so the target has to have focus or lie under the pointer. Pointer moves
// do not wait for the pointer to arrive (`--sync` waits forever when it is there already): the
// server handles the moves and presses of one command in order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/run_command.h"
#include "harness/x_window.h"

namespace halvik::e2e {

struct ScreenPoint {
    int x = 0;
    int y = 0;
};

// Raises and focuses `window` and waits until the window manager has made it the active window.
bool activate(const WindowId& window);

// A point given in CSS pixels of the window's page (zoom 100%, scale 1) in root coordinates.
std::optional<ScreenPoint> page_point(const WindowId& window, double page_x, double page_y);

// A key combination in xdotool's key names joined by '+' ("ctrl+equal", "ctrl+shift+r"): the
// modifiers are held while the last key is pressed and released.
CommandResult press_keys(std::string_view combination);
// Types `text` key by key.
CommandResult type_text(std::string_view text);

// Moves the pointer to `at` and clicks the primary button `count` times, holding the keys in
// `modifiers` (xdotool names: "ctrl", "shift", "super"...) during the clicks. Each press is
// released at once, as a quick click or a touchpad tap is.
CommandResult click_at(ScreenPoint at, int count = 1,
                       const std::vector<std::string>& modifiers = {});

// The same with each press held for `hold_seconds`, as a deliberate click is.
CommandResult held_clicks_at(ScreenPoint at, int count, double hold_seconds);

// Presses the primary button at `from`, waits for the page to react to the press, moves to `to`
// in small steps, and releases there: a user dragging.
CommandResult drag(ScreenPoint from, ScreenPoint to);

// The steps of a drag one at a time, for pages that have to show each step before the next:
// presses the primary button at `at`, moves the pointer with the button held, releases it.
CommandResult press_button_at(ScreenPoint at);
CommandResult move_pointer(ScreenPoint to);
CommandResult release_button();

}  // namespace halvik::e2e
