/*
 * Describes a process's X windows by running command-line tools and parsing their text. Each id
 * from visible_windows_of goes through read_top_level, which turns one xprop run into a TopLevel,
 * and the other queries filter that list. The waiting functions repeat such queries through
 * poll_until. Nothing is cached, so each result is a snapshot, and windows may close between the
 * listing and the reading.
 */
#include "harness/app_windows.h"

#include <algorithm>
#include <sstream>

#include "harness/poll.h"
#include "harness/run_command.h"

namespace halvik::e2e {

namespace {

constexpr std::string_view kTypePrefix = "_NET_WM_WINDOW_TYPE_";

// "WM_TRANSIENT_FOR(WINDOW): window id # 0x20000e" -> "2097166".
std::optional<WindowId> transient_for(std::string_view xprop_output) {
    std::istringstream lines{std::string(xprop_output)};
    for (std::string line; std::getline(lines, line);) {
        // An unset property is printed without the "(WINDOW)" part, so it matches no line and the
        // result is nullopt.
        if (!line.starts_with("WM_TRANSIENT_FOR(")) continue;
        const auto hash = line.find("# 0x");
        if (hash == std::string::npos) return std::nullopt;
        const unsigned long id = std::stoul(line.substr(hash + 4), nullptr, 16);
        return std::to_string(id);
    }
    return std::nullopt;
}

std::optional<TopLevel> read_top_level(const WindowId& id) {
    // One run fetches every property, so the fields of a TopLevel come from the same moment.
    const auto result = run_command({"xprop", "-id", id, "_NET_WM_NAME", "WM_NAME",
                                     "_NET_WM_WINDOW_TYPE", "WM_TRANSIENT_FOR", "_NET_WM_STATE"});
    if (!result.ok()) return std::nullopt;  // gone meanwhile
    const auto properties = WindowProperties::parse(result.out);
    TopLevel window;
    window.id = id;
    // The first name with a non-empty list wins, so WM_NAME is only a fallback.
    for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
        const auto titles = properties.strings(name);
        if (!titles.empty()) {
            window.title = titles.front();
            break;
        }
    }
    const auto types = properties.list("_NET_WM_WINDOW_TYPE");
    if (!types.empty()) {
        window.type = types.front();
        // "_NET_WM_WINDOW_TYPE_DIALOG" becomes "DIALOG"; a type without the prefix stays whole,
        // and a window with no type keeps "", which is_working_window rejects.
        if (window.type.starts_with(kTypePrefix)) window.type.erase(0, kTypePrefix.size());
    }
    window.transient_for = transient_for(result.out);
    window.modal = properties.has_net_wm_state("_NET_WM_STATE_MODAL");
    return window;
}

}  // namespace

std::string to_string(const TopLevel& window) {
    return window.id + " \"" + window.title + "\" " +
           (window.type.empty() ? "(no type)" : window.type) +
           (window.transient_for ? " transient for " + *window.transient_for : "") +
           (window.modal ? " modal" : "");
}

std::string to_string(const std::vector<TopLevel>& windows) {
    std::string text = "[";
    // A size above 1 means something already follows the "[", so the first window gets no
    // separator.
    for (const auto& window : windows) text += (text.size() > 1 ? "; " : "") + to_string(window);
    return text + "]";
}

std::vector<TopLevel> top_levels_of(pid_t pid) {
    std::vector<TopLevel> windows;
    for (const auto& id : visible_windows_of(pid)) {
        if (auto window = read_top_level(id)) windows.push_back(std::move(*window));
    }
    return windows;
}

std::vector<TopLevel> working_windows_of(pid_t pid) {
    auto windows = top_levels_of(pid);
    std::erase_if(windows, [](const TopLevel& window) { return !window.is_working_window(); });
    return windows;
}

std::optional<TopLevel> wait_for_new_dialog(pid_t pid, const std::vector<WindowId>& known,
                                            std::chrono::milliseconds timeout) {
    // Take `known` before the action that opens the dialog, or the new dialog is in it and the
    // wait runs out. Ids are compared as text, so both sides need the same decimal form.
    return poll_until(timeout, [&]() -> std::optional<TopLevel> {
        for (auto& window : top_levels_of(pid)) {
            if (window.type == "DIALOG" &&
                std::find(known.begin(), known.end(), window.id) == known.end())
                return window;
        }
        return std::nullopt;
    });
}

bool wait_until_closed(const WindowId& window, std::chrono::milliseconds timeout) {
    return poll_until(timeout, [&] {
        const auto info = run_command({"xwininfo", "-id", window});
        // A destroyed window makes xwininfo fail and a hidden one is no longer viewable; both
        // count as closed.
        return !info.ok() || info.out.find("Map State: IsViewable") == std::string::npos;
    });
}

}  // namespace halvik::e2e
