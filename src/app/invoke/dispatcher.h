// The handler of page commands: checks the name at once and runs each call as its own detached
// task on the worker pool, so no download waits for another and the loop never waits at all.
#pragma once

#include "shell/invocation.h"

namespace halvik {

void dispatch_command(shell::Invocation invocation);

}  // namespace halvik
