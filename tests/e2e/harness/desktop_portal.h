// The desktop portal's settings for one test: a stand-in that owns
// org.freedesktop.portal.Desktop on the session bus (tests/e2e/tools/desktop_portal.py, under
// Debian's python3) and serves org.freedesktop.portal.Settings as xdg-desktop-portal does. The
// test chooses what it says at start and changes settings while the application runs, as a
// desktop's appearance panel does.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "harness/helper_process.h"
#include "harness/run_command.h"

namespace halvik::e2e {

struct PortalSetup {
    // Settings.version: 1 is a portal from before ReadOne, which answers Read only.
    int version = 2;
    // org.freedesktop.appearance color-scheme (0 no preference, 1 dark, 2 light); nullopt: the
    // portal does not have the setting.
    std::optional<unsigned> color_scheme;
};

// Runs the stand-in's tool with `arguments` under Debian's python3.
CommandResult run_desktop_portal_tool(std::vector<std::string> arguments);

class DesktopPortal {
  public:
    DesktopPortal(const PortalSetup& setup, const std::filesystem::path& log_prefix);
    // Stops the stand-in and waits until its name is free again, so the next test starts
    // without a portal.
    ~DesktopPortal();
    DesktopPortal(const DesktopPortal&) = delete;
    DesktopPortal& operator=(const DesktopPortal&) = delete;

    // Waits until the portal name is owned; false (with the stand-in's output in `why`)
    // otherwise.
    bool wait_ready(std::chrono::milliseconds timeout, std::string& why);

    // Stores `value` (GVariant text: "uint32 1") under `name_space`/`key` and emits
    // SettingChanged for it; returns once the signal is on the bus. "" on success, else why not.
    std::string change(const std::string& name_space, const std::string& key,
                       const std::string& value);

    // The Settings calls answered so far, as "METHOD ARGUMENTS".
    std::vector<std::string> calls() const;

  private:
    HelperProcess portal_;
};

}  // namespace halvik::e2e
