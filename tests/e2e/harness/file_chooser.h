// Choosing a file in GTK's file chooser as a user may: the path typed into its location field.
#pragma once

#include <sys/types.h>

#include <string>

#include "harness/x_window.h"

namespace halvik::e2e {

// In the chooser `chooser` of the application `app`, which has the focus: Ctrl+L, `path` typed,
// Return. What went wrong, or "" once the chooser has closed on it.
std::string choose_typed_path(pid_t app, const WindowId& chooser, const std::string& path);

}  // namespace halvik::e2e
