// A service: a named part of the application with hooks into the shell's life cycle and,
// optionally, page commands addressed "plugin:NAME|COMMAND".
#pragma once

#include <string_view>

#include "shell/types.h"

namespace halvik::shell {

class App;
class Window;
class CommandTable;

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
    // The service's page commands, addressed "plugin:NAME|command"; none when null (every call
    // is then answered "command … not found").
    virtual const CommandTable* commands() const { return nullptr; }
};

}  // namespace halvik::shell
