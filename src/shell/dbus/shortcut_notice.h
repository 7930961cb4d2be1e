// Telling the user, once per run, that the activation shortcut does not work on this desktop:
// a desktop notification (org.freedesktop.Notifications), which a user sees, and a line on
// stderr for whoever reads the logs.
#pragma once

#include <string>

#include "shell/context.h"

namespace halvik::shell {

// `readable`: the combination as a person reads it; `why`: the desktop's reason, in words. The
// caller says it once.
void tell_shortcut_unavailable(const ShellContext& context, const std::string& readable,
                               const std::string& why);

}  // namespace halvik::shell
