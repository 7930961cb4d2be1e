// The application menu the shell provides when the application defines none: data only. On macOS
// it becomes the menu bar; on Linux there is no menu bar, and the window answers the window-level
// key equivalents itself (see `linux_window_keys`).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvik::shell {

enum class MenuAction {
    About,
    Services,
    HideApplication,
    HideOthers,
    ShowAll,
    Quit,
    CloseWindow,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    ToggleFullScreen,
    Minimize,
    Zoom,
    Separator,
};

struct KeyEquivalent {
    char key = 0;  // lower-case letter
    bool command = false;
    bool shift = false;
    bool option = false;
    bool control = false;
    bool operator==(const KeyEquivalent&) const = default;
};

struct MenuItem {
    std::string title;  // empty for a separator
    std::optional<KeyEquivalent> key;
    MenuAction action;
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
};

// `product_name` titles the application menu and its About item; `system_name` (the name the
// system lists the running application under) goes into Hide and Quit, trimmed.
std::vector<Menu> default_menu(std::string_view product_name, std::string_view system_name);

// A key the main window answers on Linux, with Control standing in for Command.
struct WindowKey {
    std::string keysym;  // X keysym name: "w", "F11"
    bool control = false;
    bool shift = false;
    bool alt = false;
    MenuAction action;
};

// The menu's window-level items (close, quit, minimise, full screen) as window keys: their
// key equivalents with Command read as Control, and F11 for full screen as on every Linux
// desktop. Everything else stays with the page.
std::vector<WindowKey> linux_window_keys(const std::vector<Menu>& menu);

// A key pressed in a window, as the backend reads it: the X keysym name of the key without
// Shift's case ("w" for W, "F11"), and the modifiers held.
struct KeyPress {
    std::string keysym;
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool other_modifiers = false;  // Super, Meta or Hyper, which no window key uses
};

// The action of the first of `keys` that `press` is; nothing when it is none of them (the key is
// then the page's).
std::optional<MenuAction> window_key_action(const std::vector<WindowKey>& keys,
                                            const KeyPress& press);

}  // namespace halvik::shell
