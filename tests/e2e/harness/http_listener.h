// The loopback HTTP servers of the harness serve on a thread of their own. httplib's stop() does
// nothing until the listener is running, so a server stopped moments after it was started (a test
// that fails at once) would leave its thread in accept() and the test hanging in the join.
#pragma once

#include <httplib.h>

#include <thread>

namespace halvik::e2e {

// Serves the bound `server` on a new thread; returns once the listener runs.
std::thread start_listening(httplib::Server& server);

// Stops the listener and joins its thread.
void stop_listening(httplib::Server& server, std::thread& thread);

}  // namespace halvik::e2e
