// Lines for whoever is debugging the application, never on a user's terminal otherwise.
#pragma once

#include <string_view>

namespace halvik {

// Whether G_MESSAGES_DEBUG, as read (space- or comma-separated domains, or "all"), turns on the
// application's diagnostics: the switch GLib's own debug messages use, so one variable shows both.
bool diagnostics_wanted(const char* messages_debug);

// Writes "Halvik-DEBUG: <line>" to stderr when G_MESSAGES_DEBUG names "Halvik" (or "all").
// Thread-safe; one write per line.
void log_diagnostic(std::string_view line);

}  // namespace halvik
