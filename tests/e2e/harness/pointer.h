// Clicking any mouse button where a user would, wherever the pointer was before.
#pragma once

#include "harness/run_command.h"
#include "harness/x_input.h"

namespace halvik::e2e {

// Moves the pointer to `at` and clicks `button` (1 primary, 2 middle, 3 secondary) once.
// xdotool's synchronous move waits for a motion that never comes when the pointer is there
// already (a test before clicked the same spot), so the pointer is first put beside it.
CommandResult click_button_at(ScreenPoint at, int button = 1);

}  // namespace halvik::e2e
