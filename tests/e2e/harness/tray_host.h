// A desktop panel's tray for one test: it owns org.kde.StatusNotifierWatcher on the session bus
// (tests/e2e/tools/status_notifier_host.py, under Debian's python3), learns the items that
// register, and reads and clicks their menus over com.canonical.dbusmenu as a panel does.
// Started before the application, it is there when the application looks; started later, it is
// a panel that comes up after the application.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "harness/helper_process.h"
#include "harness/run_command.h"

namespace halvik::e2e {

struct TrayItem {
    std::string bus_name;
    std::string path;
};

class TrayHost {
  public:
    explicit TrayHost(const std::filesystem::path& log_prefix);

    // Waits until the watcher name is owned; false (with the host's errors in `why`) otherwise.
    bool wait_ready(std::chrono::milliseconds timeout, std::string& why);
    // The first item that registered, waiting up to `timeout` for one.
    std::optional<TrayItem> wait_for_item(std::chrono::milliseconds timeout) const;

    // The item's properties and menu: {"item": {...}, "menu_path", "revision", "entries": [{"id",
    // "properties"}]}; nullopt (with the reason in `why`) when the item cannot be read.
    std::optional<nlohmann::json> read_menu(const TrayItem& item, std::string& why) const;
    // Clicks one menu entry: {"ok": true} or {"ok": false, "error": "..."}.
    nlohmann::json click(const TrayItem& item, const std::string& menu_path, int entry_id) const;
    // The item's primary action, a left click on the icon: the same answers as click().
    nlohmann::json activate(const TrayItem& item) const;
    // The images of the item's icon, written into `dir`: [{"width", "height", "path"}] (each file
    // the pixels as sent, ARGB32 in network byte order); nullopt (with `why`) when unreadable.
    std::optional<nlohmann::json> icon(const TrayItem& item, const std::filesystem::path& dir,
                                       std::string& why) const;

    // Ends the panel: the watcher name goes with it.
    void stop() { watcher_.stop(); }

  private:
    CommandResult run_tool(std::vector<std::string> arguments) const;

    HelperProcess watcher_;
};

}  // namespace halvik::e2e
