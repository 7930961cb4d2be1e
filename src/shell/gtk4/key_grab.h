// System-wide key combinations on X11, grabbed on the root window as keybinder does for GTK 3
// (which has no GTK 4 form): through a connection of its own to the X server, whose socket the
// loop watches, so a grab never mixes with GTK's requests or its error handling.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/dbus/global_shortcuts.h"
#include "util/desktop/accelerator.h"
#include "util/result.h"

namespace halvik::shell {

class X11KeyGrab final : public DesktopKeyGrab {
  public:
    // Connected to the X display `display_name`; fails when it cannot be opened.
    static Result<std::unique_ptr<X11KeyGrab>> open(const std::string& display_name);
    ~X11KeyGrab() override;
    X11KeyGrab(const X11KeyGrab&) = delete;
    X11KeyGrab& operator=(const X11KeyGrab&) = delete;

    // Grabs the combination; `pressed` runs on the loop each time it is pressed. Fails for a key
    // the keyboard does not have and for a combination another client holds.
    Status grab(const Accelerator& accelerator, std::function<void()> pressed) override;
    bool holds_any() const override { return !grabs_.empty(); }

  private:
    struct Grab;
    struct Connection;
    explicit X11KeyGrab(std::unique_ptr<Connection> connection);
    void dispatch();

    std::unique_ptr<Connection> connection_;
    std::vector<std::unique_ptr<Grab>> grabs_;
    unsigned watch_ = 0;
};

}  // namespace halvik::shell
