// The page API: what a page the grants allow asks of its window and of the desktop, served on the
// loop as command tables of the same kind as the application's.
#pragma once

#include "shell/commands.h"

namespace halvik::shell {

// "start_dragging", "is_fullscreen" and "set_fullscreen" ({"fullscreen": boolean}).
const CommandTable& window_operations();

// "open" ({"url": string}): an http, https, mailto or tel address in the desktop's application
// for it.
const CommandTable& shell_operations();

}  // namespace halvik::shell
