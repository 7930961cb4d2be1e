// What the application's dialogs and pop-up menus show, read through the desktop's accessibility
// service as a screen reader reads them (tests/e2e/tools/accessibility_reader.py, under
// Debian's python3): texts and buttons of a dialog, the entries of a menu and where they are.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "harness/x_input.h"

namespace halvik::e2e {

struct AccessibleDialog {
    std::string role_name;  // what assistive technology announces ("Question", "Information")
    std::vector<std::string> texts;
    std::vector<std::string> buttons;
    std::vector<std::string> entries;  // the text in each entry field
};

struct MenuEntry {
    std::string name;
    bool enabled = false;
    ScreenPoint centre;
};

std::string to_string(const std::vector<MenuEntry>& entries);

// The dialogs of `pid` on screen, waiting up to `timeout` for at least one.
std::vector<AccessibleDialog> wait_for_accessible_dialogs(pid_t pid,
                                                          std::chrono::milliseconds timeout);

// Whether an entry field of a dialog of `pid` holds exactly `text`, waiting up to `timeout`.
bool wait_for_entry_text(pid_t pid, std::string_view text, std::chrono::milliseconds timeout);

// The entries of the pop-up menu `pid` has on screen, waiting up to `timeout` for one.
std::optional<std::vector<MenuEntry>> wait_for_menu(pid_t pid, std::chrono::milliseconds timeout);

// Whether `entries` hold one named `name`.
bool has_entry(const std::vector<MenuEntry>& entries, std::string_view name);

}  // namespace halvik::e2e
