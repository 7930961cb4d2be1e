// Another program on the same display (tests/e2e/tools/x_client.cpp): one that holds a global
// key combination, one whose window can be in front of the application's, a panel, or an
// old-style notification area.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "harness/helper_process.h"
#include "harness/x_window.h"

namespace halvik::e2e {

enum class GrabOutcome {
    Grabbed,  // the combination was free; the client holds it until it is stopped
    Refused,  // another client holds it already
    Failed,   // the client said neither (it could not start or reach the display)
};

std::string to_string(GrabOutcome outcome);

// Tries to grab `combination` ("ctrl+shift+a": xdotool's modifier names, then an X keysym) on
// the root window.
class OtherKeyGrab {
  public:
    OtherKeyGrab(const std::string& combination, const std::filesystem::path& log_prefix);
    GrabOutcome wait_outcome(std::chrono::milliseconds timeout);

  private:
    HelperProcess client_;
};

// A plain top-level window of another program.
class OtherWindow {
  public:
    OtherWindow(const std::string& title, const std::filesystem::path& log_prefix);
    std::optional<WindowId> wait_for_id(std::chrono::milliseconds timeout);

  private:
    HelperProcess client_;
};

// A desktop panel: a dock that reserves `top` pixels along the top of the screen and `left`
// along its left edge, so the window manager's work area leaves them out.
class OtherPanel {
  public:
    OtherPanel(int top, int left, const std::filesystem::path& log_prefix);
    std::optional<WindowId> wait_for_id(std::chrono::milliseconds timeout);

  private:
    HelperProcess client_;
};

// An old-style notification area (the XEmbed system tray of X11 panels without a
// StatusNotifierWatcher): it learns of each icon window that asks to be docked.
class OldStyleTray {
  public:
    explicit OldStyleTray(const std::filesystem::path& log_prefix);
    // Waits until it holds the tray selection; false (with `why`) otherwise.
    bool wait_ready(std::chrono::milliseconds timeout, std::string& why);
    // The icon window of the `nth` dock request (counted from 1), waiting up to `timeout`.
    std::optional<WindowId> wait_for_dock(std::size_t nth, std::chrono::milliseconds timeout) const;
    // Waits up to `timeout` for the docked window `icon` to be destroyed.
    bool wait_for_gone(const WindowId& icon, std::chrono::milliseconds timeout) const;
    std::string transcript() const { return client_.transcript(); }

  private:
    HelperProcess client_;
};

}  // namespace halvik::e2e
