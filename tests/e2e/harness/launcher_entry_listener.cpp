/*
 * Turns the output of a Python tool into LauncherUpdate records. One long-running copy of the
 * tool, started by the constructor, prints a line for each signal, and updates() parses everything
 * printed so far on each call, so no state is kept here besides the process. query() runs the same
 * tool a second time as a short command and reads its answer with the same parser.
 */
#include "harness/launcher_entry_listener.h"

#include <nlohmann/json.hpp>

#include "harness/desktop_tools.h"
#include "harness/poll.h"
#include "harness/run_command.h"

namespace halvik::e2e {

namespace {

constexpr std::string_view kTool = "launcher_entry_listener.py";
constexpr std::string_view kUpdatePrefix = "update ";

// Missing strings become empty, while count and count_visible stay nullopt when absent or of
// another type. A test can so tell a count of 0 from no count at all, and the type checks keep
// get() from throwing.
LauncherUpdate read_update(const nlohmann::json& line) {
    LauncherUpdate update;
    update.sender = line.value("sender", "");
    update.path = line.value("path", "");
    update.app_uri = line.value("app_uri", "");
    const auto properties = line.value("properties", nlohmann::json::object());
    if (properties.contains("count") && properties["count"].is_number_integer())
        update.count = properties["count"].get<std::int64_t>();
    if (properties.contains("count-visible") && properties["count-visible"].is_boolean())
        update.count_visible = properties["count-visible"].get<bool>();
    return update;
}

}  // namespace

std::string to_string(const LauncherUpdate& update) {
    return update.app_uri + " count=" + (update.count ? std::to_string(*update.count) : "-") +
           " visible=" + (update.count_visible ? (*update.count_visible ? "yes" : "no") : "-") +
           " from " + update.sender + " " + update.path;
}

std::string to_string(const std::vector<LauncherUpdate>& updates) {
    std::string text = "[";
    // The text starts as "[", so a size above 1 means an update is already in it and a separator
    // is due.
    for (const auto& update : updates) text += (text.size() > 1 ? "; " : "") + to_string(update);
    return text + "]";
}

LauncherEntryListener::LauncherEntryListener(const std::filesystem::path& log_prefix)
    : listener_(python_tool(kTool, {"serve"}), log_prefix) {}

bool LauncherEntryListener::wait_ready(std::chrono::milliseconds timeout, std::string& why) {
    return listener_.wait_ready(timeout, "the launcher-entry listener did not start", why);
}

std::vector<LauncherUpdate> LauncherEntryListener::updates() const {
    std::vector<LauncherUpdate> found;
    for (const auto& line : listener_.lines()) {
        // The tool prints other lines too, such as "ready"; they are skipped, as is an update
        // whose JSON does not parse to an object.
        if (!line.starts_with(kUpdatePrefix)) continue;
        const auto parsed = nlohmann::json::parse(line.substr(kUpdatePrefix.size()), nullptr,
                                                  /*allow_exceptions=*/false);
        if (parsed.is_object()) found.push_back(read_update(parsed));
    }
    return found;
}

std::vector<LauncherUpdate> LauncherEntryListener::wait_for_updates(
    std::size_t count, std::chrono::milliseconds timeout) const {
    // The result of the poll is ignored on purpose: after a timeout the caller gets the updates
    // that did arrive, which may be fewer than count, and can show them in its failure message.
    poll_until(timeout, [&] { return updates().size() >= count; });
    return updates();
}

std::optional<LauncherUpdate> LauncherEntryListener::query(const std::string& sender,
                                                           const std::string& path) const {
    const auto result = run_command(python_tool(kTool, {"query", sender, path}), 20s);
    if (!result.ok()) return std::nullopt;
    const auto parsed = nlohmann::json::parse(result.out, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) return std::nullopt;
    LauncherUpdate answer = read_update(parsed);
    // The record carries the sender and path that were asked, so it can be compared with an update
    // from the same program by ==.
    answer.sender = sender;
    answer.path = path;
    return answer;
}

std::string LauncherEntryListener::transcript() const {
    return "the launcher-entry listener: " + listener_.transcript();
}

}  // namespace halvik::e2e
