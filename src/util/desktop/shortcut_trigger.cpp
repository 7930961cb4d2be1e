/*
 * Writes one accelerator in two notations that differ in modifier names and the key's letter case;
 * joined() gives both the same order: control, alt, shift, super, key.
 */
#include "util/desktop/shortcut_trigger.h"

#include <string_view>

namespace halvik {

namespace {

std::string joined(const Accelerator& accelerator, std::string_view control, std::string_view alt,
                   std::string_view shift, std::string_view super, const std::string& key) {
    std::string text;
    // Puts "+" only between parts, so a key without modifiers stands alone.
    const auto add = [&text](std::string_view part) {
        if (!text.empty()) text += '+';
        text += part;
    };
    if (accelerator.control) add(control);
    if (accelerator.alt) add(alt);
    if (accelerator.shift) add(shift);
    if (accelerator.super) add(super);
    add(key);
    return text;
}

}  // namespace

std::string shortcuts_trigger(const Accelerator& accelerator) {
    // Keysym names are xkbcommon's key identifiers without their XKB_KEY_ prefix.
    return joined(accelerator, "CTRL", "ALT", "SHIFT", "LOGO", accelerator.keysym);
}

std::string readable_shortcut(const Accelerator& accelerator) {
    std::string key = accelerator.keysym;
    // Only single letters are raised: "a" reads "A", while names such as "Page_Up" stay as they
    // are.
    if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z')
        key[0] = static_cast<char>(key[0] - 'a' + 'A');
    return joined(accelerator, "Ctrl", "Alt", "Shift", "Super", key);
}

}  // namespace halvik
