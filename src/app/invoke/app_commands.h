// The application's own page commands: the two downloads, each run as its own task on the worker
// pool, so no download waits for another and the loop never waits at all.
#pragma once

#include "shell/commands.h"

namespace halvik {

shell::CommandTable app_commands();

}  // namespace halvik
