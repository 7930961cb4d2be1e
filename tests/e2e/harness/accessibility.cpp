/*
 * Looks at a process's dialogs and menus by running a Python reader and turning the JSON it prints
 * into structs. The waits poll with a fresh run of the reader for each attempt, so a later attempt
 * can see a screen that has changed. Output that cannot be used counts as nothing on screen, and
 * the wait goes on until its timeout.
 */
#include "harness/accessibility.h"

#include <nlohmann/json.hpp>

#include "harness/desktop_tools.h"
#include "harness/poll.h"
#include "harness/run_command.h"

namespace halvik::e2e {

namespace {

// Parsing without exceptions gives a discarded value for broken or empty output. That is no array,
// so callers can loop over the result unchecked.
nlohmann::json read(std::string_view what, pid_t pid) {
    const auto result = run_command(
        python_tool("accessibility_reader.py", {std::string(what), std::to_string(pid)}), 20s);
    auto found = nlohmann::json::parse(result.out, nullptr, /*allow_exceptions=*/false);
    return found.is_array() ? found : nlohmann::json::array();
}

// A missing key gives an empty list, and values that are not strings are skipped, as
// get<std::string>() would throw on them.
std::vector<std::string> strings(const nlohmann::json& object, const char* key) {
    std::vector<std::string> values;
    for (const auto& value : object.value(key, nlohmann::json::array())) {
        if (value.is_string()) values.push_back(value.get<std::string>());
    }
    return values;
}

}  // namespace

// An enabled Copy and a disabled Paste give ["Copy", "Paste" (off)]; text longer than the bracket
// means a comma is due.
std::string to_string(const std::vector<MenuEntry>& entries) {
    std::string text = "[";
    for (const auto& entry : entries)
        text +=
            (text.size() > 1 ? ", \"" : "\"") + entry.name + (entry.enabled ? "\"" : "\" (off)");
    return text + "]";
}

std::vector<AccessibleDialog> wait_for_accessible_dialogs(pid_t pid,
                                                          std::chrono::milliseconds timeout) {
    std::vector<AccessibleDialog> dialogs;
    poll_until(timeout, [&] {
        dialogs.clear();
        for (const auto& found : read("dialogs", pid)) {
            dialogs.push_back({found.value("name", ""), strings(found, "texts"),
                               strings(found, "buttons"), strings(found, "entries")});
        }
        return !dialogs.empty();
    });
    return dialogs;
}

bool wait_for_entry_text(pid_t pid, std::string_view text, std::chrono::milliseconds timeout) {
    return poll_until(timeout, [&] {
        // The outer poll does the waiting, so this call gets no time of its own.
        for (const auto& dialog : wait_for_accessible_dialogs(pid, 0s)) {
            for (const auto& entry : dialog.entries) {
                if (entry == text) return true;
            }
        }
        return false;
    });
}

std::optional<std::vector<MenuEntry>> wait_for_menu(pid_t pid, std::chrono::milliseconds timeout) {
    return poll_until(timeout, [&]() -> std::optional<std::vector<MenuEntry>> {
        const auto menus = read("menus", pid);
        if (menus.empty()) return std::nullopt;
        std::vector<MenuEntry> entries;
        for (const auto& item : menus.front().value("items", nlohmann::json::array())) {
            // The centre is in whole pixels: x 100 and width 51 give 125.
            entries.push_back({item.value("name", ""),
                               item.value("enabled", false),
                               {item.value("x", 0) + item.value("width", 0) / 2,
                                item.value("y", 0) + item.value("height", 0) / 2}});
        }
        if (entries.empty()) return std::nullopt;  // still being filled
        return entries;
    });
}

bool has_entry(const std::vector<MenuEntry>& entries, std::string_view name) {
    for (const auto& entry : entries) {
        if (entry.name == name) return true;
    }
    return false;
}

}  // namespace halvik::e2e
