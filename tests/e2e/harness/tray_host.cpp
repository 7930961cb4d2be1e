/*
 * Drives one Python tool in two ways: a long-running `watch` process plays the tray, and each
 * menu, icon, click or activate request is a separate run of the same tool. The watcher's output
 * lines tell which item registered, and the bus name and path parsed from them become arguments of
 * the later runs. A test therefore calls wait_ready, then wait_for_item, then the requests on the
 * item it got. Answers come back as JSON on the tool's stdout.
 */
#include "harness/tray_host.h"

#include <sstream>

#include "harness/desktop_tools.h"

namespace halvik::e2e {

namespace {

constexpr std::string_view kTool = "status_notifier_host.py";

// The {"ok": …} a command prints, or a failure saying what the tool printed instead.
nlohmann::json answer_of(const CommandResult& result) {
    auto answer = nlohmann::json::parse(result.out, nullptr, /*allow_exceptions=*/false);
    // The exit status is not looked at: an object is passed on even from a failed run, so the
    // tool's own error text reaches the test.
    if (answer.is_object()) return answer;
    return {{"ok", false}, {"error", "the tray tool failed: " + result.out + result.err}};
}

}  // namespace

TrayHost::TrayHost(const std::filesystem::path& log_prefix)
    : watcher_(python_tool(kTool, {"watch"}), log_prefix) {}

bool TrayHost::wait_ready(std::chrono::milliseconds timeout, std::string& why) {
    return watcher_.wait_ready(timeout, "the tray host did not take org.kde.StatusNotifierWatcher",
                               why);
}

std::optional<TrayItem> TrayHost::wait_for_item(std::chrono::milliseconds timeout) const {
    const auto line = watcher_.wait_for_line(
        [](std::string_view line) { return line.starts_with("item "); }, timeout);
    if (!line) return std::nullopt;
    // Skipping the five characters of "item " turns "item :1.7 /Item" into bus name ":1.7" and
    // path "/Item"; fewer than two words count as no item.
    std::istringstream words(line->substr(5));
    TrayItem item;
    if (!(words >> item.bus_name >> item.path)) return std::nullopt;
    return item;
}

CommandResult TrayHost::run_tool(std::vector<std::string> arguments) const {
    return run_command(python_tool(kTool, arguments), std::chrono::seconds(20));
}

std::optional<nlohmann::json> TrayHost::read_menu(const TrayItem& item, std::string& why) const {
    const auto result = run_tool({"menu", item.bus_name, item.path});
    auto menu = nlohmann::json::parse(result.out, nullptr, /*allow_exceptions=*/false);
    // Unlike answer_of, this also needs a successful run, so an object printed by a failing tool
    // ends up in `why`.
    if (result.ok() && menu.is_object()) return menu;
    why = "reading the tray menu failed: " + result.out + result.err;
    return std::nullopt;
}

std::optional<nlohmann::json> TrayHost::icon(const TrayItem& item, const std::filesystem::path& dir,
                                             std::string& why) const {
    const auto result = run_tool({"icon", item.bus_name, item.path, dir.string()});
    auto images = nlohmann::json::parse(result.out, nullptr, /*allow_exceptions=*/false);
    if (result.ok() && images.is_array()) return images;
    why = "reading the tray icon failed: " + result.out + result.err;
    return std::nullopt;
}

nlohmann::json TrayHost::activate(const TrayItem& item) const {
    return answer_of(run_tool({"activate", item.bus_name, item.path}));
}

nlohmann::json TrayHost::click(const TrayItem& item, const std::string& menu_path,
                               int entry_id) const {
    return answer_of(run_tool({"click", item.bus_name, menu_path, std::to_string(entry_id)}));
}

}  // namespace halvik::e2e
