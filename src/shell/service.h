// A service: a named part of the application with hooks into the shell's life cycle and,
// optionally, page commands addressed "plugin:NAME|COMMAND".
#pragma once

#include <string_view>

#include "shell/types.h"

namespace halvik::shell {

class App;
class Window;
class Invocation;

class Service {
  public:
    virtual ~Service() = default;

    virtual std::string_view name() const = 0;
    // While the application is built, before the set-up callback.
    virtual void setup(App& /*app*/) {}
    // A window's web view exists; called on the loop before the window's construction returns.
    virtual void window_ready(const Window& /*window*/) {}
    virtual void window_event(const Window& /*window*/, const WindowEvent& /*event*/) {}
    // The event loop is ending through App::exit.
    virtual void exit(App& /*app*/) {}
    // A page command "plugin:NAME|command". Returns false when the service has no such command;
    // the bridge then rejects the call with "command … not found".
    virtual bool handle_command(std::string_view /*command*/, Invocation& /*invocation*/) {
        return false;
    }
};

}  // namespace halvik::shell
