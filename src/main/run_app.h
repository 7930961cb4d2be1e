// The start-up spine: reads the configuration, assembles the shell and runs it.
#pragma once

#include "main/app_sources.h"

namespace halvik {

// Never returns: the program ends inside the event loop (Quit) or on a fatal error.
[[noreturn]] void run_app(AppSources sources);

}  // namespace halvik
