// The activation shortcut, system-wide: a grab on X11's root window, through the toolkit's way
// of grabbing (DesktopKeyGrab), and the desktop portal's GlobalShortcuts elsewhere (no protocol
// lets a Wayland client grab keys for the whole desktop). What neither gives is told to the user
// once.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/context.h"
#include "util/desktop/accelerator.h"
#include "util/result.h"

namespace halvik::shell {

class PortalShortcuts;

// Key combinations grabbed for the whole X11 desktop.
class DesktopKeyGrab {
  public:
    virtual ~DesktopKeyGrab() = default;
    // `pressed` runs on the loop each time the combination is pressed. Fails, saying why, for a
    // combination another client holds or a key the keyboard does not have.
    virtual Status grab(const Accelerator& accelerator, std::function<void()> pressed) = 0;
    // Whether a grab is in place: one is kept only once it is.
    virtual bool holds_any() const = 0;
};

class GlobalShortcuts {
  public:
    // Opens the grab on X11, at the first shortcut asked for; fails when it cannot.
    using OpenKeyGrab = std::function<Result<std::unique_ptr<DesktopKeyGrab>>()>;

    // `context` names the application in the portal's list and in the notice. `open_grab` is
    // empty off X11: the portal is asked there.
    GlobalShortcuts(const ShellContext& context, OpenKeyGrab open_grab);
    ~GlobalShortcuts();
    GlobalShortcuts(const GlobalShortcuts&) = delete;
    GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

    // `handler` runs on the loop each time the combination is pressed. Fails only where a grab
    // is possible and another application holds the combination.
    Status add(const Accelerator& accelerator, std::string_view accelerator_text,
               std::function<void()> handler);
    // Whether a shortcut works: a grab is in place, or the portal bound one.
    bool working() const;
    // Whether the desktop's portal was asked, so a shortcut may still be bound when it answers.
    bool asks_portal() const { return portal_ != nullptr; }
    // The desktop forgets the portal's shortcuts with the session, so another program may take
    // them.
    void close();

  private:
    void tell_unavailable(const std::string& readable, const std::string& why);

    const ShellContext& context_;
    OpenKeyGrab open_grab_;
    bool told_unavailable_ = false;
    std::unique_ptr<DesktopKeyGrab> grab_;     // on X11, once the first grab is asked for
    std::unique_ptr<PortalShortcuts> portal_;  // off X11
};

}  // namespace halvik::shell
