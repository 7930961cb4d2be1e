// The one way the application stops on a start-up or callback failure: a fixed message, then
// ": " and the cause when there is one, on stderr, and a non-zero exit status.
#pragma once

#include <string_view>

namespace halvik {

inline constexpr int kFatalExitStatus = 1;

[[noreturn]] void fatal(std::string_view message);
[[noreturn]] void fatal(std::string_view message, std::string_view cause);
// The cause is the system's text for `error_number` (an errno value): "No such file or
// directory".
[[noreturn]] void fatal_errno(std::string_view message, int error_number);

// Ends the process at once with `status`, without running destructors of statics or joining
// worker threads (the tray's Quit and fatal errors both need "now", not "after cleanup").
[[noreturn]] void exit_now(int status);

}  // namespace halvik
