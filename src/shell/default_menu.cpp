/*
 * Builds the default menu bar as plain data, and derives from a menu the few key combinations a
 * Linux window handles itself. Menu entries carry Command-based keys; linux_window_keys() picks
 * the entries that act on the window and puts Control in place of Command, and window_key_action()
 * looks a key press up in the resulting list. The menu passed in may differ from the default one,
 * so the derivation also copes with missing keys and duplicates.
 */
#include "shell/default_menu.h"

namespace halvik::shell {

namespace {

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text made only of blanks has to leave here, since substr() throws when it is given npos as
    // its start.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    // For "  Hide " first is 2 and last is 5, so 4 characters are kept.
    return std::string(text.substr(first, last - first + 1));
}

MenuItem item(std::string title, MenuAction action, std::optional<KeyEquivalent> key = {}) {
    return MenuItem{std::move(title), key, action};
}

MenuItem separator() {
    return MenuItem{"", std::nullopt, MenuAction::Separator};
}

KeyEquivalent command(char key) {
    // The flags go by position, so this and the entries written out below depend on the member
    // order of KeyEquivalent.
    return KeyEquivalent{key, true, false, false, false};
}

}  // namespace

// `product_name` titles the first menu and its About entry, while `system_name` goes into Hide and
// Quit; trimming removes the trailing blank when that name is empty. Close Window stands in both
// File and Window with the same key, which linux_window_keys() reduces to one.
std::vector<Menu> default_menu(std::string_view product_name, std::string_view system_name) {
    const std::string product(product_name);
    const std::string name(system_name);
    return {
        {product,
         {
             item("About " + product, MenuAction::About),
             separator(),
             item("Services", MenuAction::Services),
             separator(),
             item(trimmed("Hide " + name), MenuAction::HideApplication, command('h')),
             item("Hide Others", MenuAction::HideOthers, KeyEquivalent{'h', true, false, true}),
             item("Show All", MenuAction::ShowAll),
             separator(),
             item(trimmed("Quit " + name), MenuAction::Quit, command('q')),
         }},
        {"File", {item("Close Window", MenuAction::CloseWindow, command('w'))}},
        {"Edit",
         {
             item("Undo", MenuAction::Undo, command('z')),
             item("Redo", MenuAction::Redo, KeyEquivalent{'z', true, true}),
             separator(),
             item("Cut", MenuAction::Cut, command('x')),
             item("Copy", MenuAction::Copy, command('c')),
             item("Paste", MenuAction::Paste, command('v')),
             item("Select All", MenuAction::SelectAll, command('a')),
         }},
        {"View",
         {item("Toggle Full Screen", MenuAction::ToggleFullScreen,
               KeyEquivalent{'f', true, false, false, true})}},
        {"Window",
         {
             item("Minimize", MenuAction::Minimize, command('m')),
             item("Zoom", MenuAction::Zoom),
             separator(),
             item("Close Window", MenuAction::CloseWindow, command('w')),
         }},
    };
}

// The default menu gives, in this order, Control+q, Control+w, F11 and Control+m.
std::vector<WindowKey> linux_window_keys(const std::vector<Menu>& menu) {
    std::vector<WindowKey> keys;
    // The first entry with a combination wins, even if a later one has another action, so each
    // combination stands for one action.
    const auto add = [&keys](WindowKey key) {
        for (const auto& known : keys)
            if (known.keysym == key.keysym && known.control == key.control &&
                known.shift == key.shift && known.alt == key.alt)
                return;
        keys.push_back(std::move(key));
    };
    for (const auto& submenu : menu) {
        for (const auto& entry : submenu.items) {
            switch (entry.action) {
                case MenuAction::CloseWindow:
                case MenuAction::Quit:
                case MenuAction::Minimize:
                    // Command turns into Control here, so a key that already uses Control is
                    // passed over: Command+Control+w would otherwise end up as the same Control+w
                    // as plain Command+w. Shift is kept, and Option becomes Alt.
                    if (entry.key && entry.key->command && !entry.key->control)
                        add(WindowKey{std::string(1, entry.key->key), true, entry.key->shift,
                                      entry.key->option, entry.action});
                    break;
                case MenuAction::ToggleFullScreen:
                    // The entry's own key is ignored, so F11 works even if the menu gives none;
                    // without such an entry there is no F11.
                    add(WindowKey{"F11", false, false, false, entry.action});
                    break;
                default:
                    break;
            }
        }
    }
    return keys;
}

std::optional<MenuAction> window_key_action(const std::vector<WindowKey>& keys,
                                            const KeyPress& press) {
    // A modifier other than Control, Shift and Alt makes it a different combination, which must
    // not trigger a window action.
    if (press.other_modifiers) return std::nullopt;
    for (const auto& key : keys) {
        // Modifiers must match exactly, both held and not held: Control+Shift+w does not count as
        // Control+w.
        if (key.keysym == press.keysym && key.control == press.control &&
            key.shift == press.shift && key.alt == press.alt)
            return key.action;
    }
    return std::nullopt;
}

}  // namespace halvik::shell
