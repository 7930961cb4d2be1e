/*
 * Finds a process's window in the JSON tree that swaymsg prints and copies the fields tests
 * compare into a SwayWindow. Each lookup runs swaymsg anew; waiting repeats the lookup and hands
 * each result to the caller's predicate. A failed command, unreadable JSON and a process without a
 * window all give the same nullopt.
 */
#include "harness/sway_window.h"

#include <sstream>

#include <nlohmann/json.hpp>

#include "harness/poll.h"

namespace halvik::e2e {

namespace {

using json = nlohmann::json;

// Searches depth first and returns the first match, taking tiled children before floating ones.
// The result points into the tree passed in, so that tree must outlive it. The app_id key has to
// be present but may hold something other than a string, which the caller checks.
const json* find_node(const json& node, pid_t pid) {
    if (node.value("pid", -1) == pid && node.contains("app_id")) return &node;
    for (const char* children : {"nodes", "floating_nodes"}) {
        if (!node.contains(children)) continue;
        for (const auto& child : node[children])
            if (const json* found = find_node(child, pid)) return found;
    }
    return nullptr;
}

}  // namespace

std::string to_string(const SwayWindow& window) {
    std::ostringstream text;
    text << "app id \"" << window.app_id << "\" (" << window.shell << ") " << window.width << "x"
         << window.height << (window.visible ? " visible" : " not visible")
         << (window.focused ? " focused" : "") << (window.fullscreen ? " full-screen" : "");
    return text.str();
}

std::string to_string(const std::optional<SwayWindow>& window) {
    return window ? to_string(*window) : std::string("(no mapped window)");
}

std::optional<SwayWindow> sway_window_of(pid_t pid) {
    const auto result = run_command({"swaymsg", "-t", "get_tree", "--raw"});
    if (!result.ok()) return std::nullopt;
    const json tree = json::parse(result.out, nullptr, /*allow_exceptions=*/false);
    if (tree.is_discarded()) return std::nullopt;
    const json* node = find_node(tree, pid);
    if (node == nullptr) return std::nullopt;
    SwayWindow window;
    if ((*node)["app_id"].is_string()) window.app_id = (*node)["app_id"];
    window.shell = node->value("shell", "");
    window.visible = node->value("visible", false);
    window.focused = node->value("focused", false);
    window.fullscreen = node->value("fullscreen_mode", 0) != 0;
    // window_rect follows the client's surface; "geometry" stays the size it first asked for.
    if (node->contains("window_rect")) {
        window.width = (*node)["window_rect"].value("width", 0);
        window.height = (*node)["window_rect"].value("height", 0);
    }
    return window;
}

std::optional<SwayWindow> wait_for_sway_window(pid_t pid,
                                               bool (*wanted)(const std::optional<SwayWindow>&),
                                               std::chrono::milliseconds timeout) {
    std::optional<SwayWindow> last;
    poll_until(timeout, [&] {
        last = sway_window_of(pid);
        return wanted(last);
    });
    // Nothing here tells a timeout from success, so the caller has to check the returned state
    // itself.
    return last;
}

CommandResult sway_command(pid_t pid, const std::string& command) {
    // Criteria and command travel as one argument: pid 42 with "kill" becomes "[pid=42] kill",
    // which sway applies to that process's windows only.
    return run_command({"swaymsg", "[pid=" + std::to_string(pid) + "] " + command});
}

}  // namespace halvik::e2e
