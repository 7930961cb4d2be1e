/*
 * Turns accelerator text into modifier flags plus one keysym, and that back into GTK's notation.
 * parse_accelerator() cuts the text at each "+", trims and upper-cases the part, then offers it to
 * apply_modifier() first and keysym_for() second. Both compare against upper-case names, so they
 * depend on that conversion. The first part that fits neither ends the parse with an error quoting
 * the whole input.
 */
#include "util/desktop/accelerator.h"

#include <array>
#include <utility>

namespace halvik {

namespace {

std::string upper(std::string_view text) {
    std::string out(text);
    // ASCII letters only, so the result doesn't depend on the locale; other bytes pass through
    // unchanged.
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Returns false, leaving the accelerator untouched, when the name is no modifier and so has to be
// a key. Repeating a modifier just sets its flag again.
bool apply_modifier(const std::string& name, Accelerator& accelerator) {
    if (name == "SHIFT") {
        accelerator.shift = true;
    } else if (name == "CONTROL" || name == "CTRL" || name == "COMMANDORCONTROL" ||
               name == "COMMANDORCTRL" || name == "CMDORCONTROL" || name == "CMDORCTRL") {
        accelerator.control = true;
    } else if (name == "ALT" || name == "OPTION") {
        // "COMMAND" alone sets super, while the "COMMANDOR..." spellings above set control.
        accelerator.alt = true;
    } else if (name == "COMMAND" || name == "CMD" || name == "SUPER") {
        accelerator.super = true;
    } else {
        return false;
    }
    return true;
}

// Key names (upper case) that are not a single letter, digit or function key.
constexpr std::array<std::pair<std::string_view, std::string_view>, 46> kNamedKeys{{
    {"UP", "Up"},
    {"ARROWUP", "Up"},
    {"DOWN", "Down"},
    {"ARROWDOWN", "Down"},
    {"LEFT", "Left"},
    {"ARROWLEFT", "Left"},
    {"RIGHT", "Right"},
    {"ARROWRIGHT", "Right"},
    {"SPACE", "space"},
    {"TAB", "Tab"},
    {"ENTER", "Return"},
    {"RETURN", "Return"},
    {"ESC", "Escape"},
    {"ESCAPE", "Escape"},
    {"BACKSPACE", "BackSpace"},
    {"DELETE", "Delete"},
    {"DEL", "Delete"},
    {"INSERT", "Insert"},
    {"HOME", "Home"},
    {"END", "End"},
    {"PAGEUP", "Page_Up"},
    {"PAGEDOWN", "Page_Down"},
    {"PRINTSCREEN", "Print"},
    {"PLUS", "plus"},
    {"=", "equal"},
    {"EQUAL", "equal"},
    {"-", "minus"},
    {"MINUS", "minus"},
    {",", "comma"},
    {"COMMA", "comma"},
    {".", "period"},
    {"PERIOD", "period"},
    {"/", "slash"},
    {"SLASH", "slash"},
    {"\\", "backslash"},
    {"BACKSLASH", "backslash"},
    {";", "semicolon"},
    {"SEMICOLON", "semicolon"},
    {"'", "apostrophe"},
    {"QUOTE", "apostrophe"},
    {"`", "grave"},
    {"BACKQUOTE", "grave"},
    {"[", "bracketleft"},
    {"BRACKETLEFT", "bracketleft"},
    {"]", "bracketright"},
    {"BRACKETRIGHT", "bracketright"},
}};

// Expects an upper-case name and returns an empty string for an unknown key. Letters become lower
// case, "A" giving "a", since Shift is carried by its own flag.
std::string keysym_for(const std::string& name) {
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z')
        return std::string(1, static_cast<char>(name[0] - 'A' + 'a'));
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return name;
    // The length check leaves a lone "F" to the letter rule above and keeps the number to two
    // digits.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        int number = 0;
        for (std::size_t i = 1; i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9') return {};
            number = number * 10 + (name[i] - '0');
        }
        // F1 to F24 pass; "F0", "F25" and the zero-padded "F05" don't.
        if (number >= 1 && number <= 24 && name[1] != '0') return name;
        return {};
    }
    // Exactly one digit may follow the prefix: "NUMPAD5" and "NUM5" both give "KP_5", while
    // "NUM55" is unknown.
    for (const std::string_view prefix : {"NUMPAD", "NUM"}) {
        if (name.size() == prefix.size() + 1 && name.starts_with(prefix) && name.back() >= '0' &&
            name.back() <= '9')
            return std::string("KP_") + name.back();
    }
    for (const auto& [key, keysym] : kNamedKeys)
        if (key == name) return std::string(keysym);
    return {};
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
    Accelerator accelerator;
    bool has_key = false;
    std::string_view rest = text;
    for (;;) {
        const auto plus = rest.find('+');
        const std::string_view raw = trim(rest.substr(0, plus));
        // Catches empty text, "Ctrl++A" and a trailing "+". The plus key therefore has to be
        // spelled "Plus".
        if (raw.empty())
            return fail("invalid accelerator \"" + std::string(text) + "\": empty part");
        const std::string name = upper(raw);
        // Order is free: "A+Ctrl" parses like "Ctrl+A", but a second key such as in "A+B" is
        // refused.
        if (!apply_modifier(name, accelerator)) {
            if (has_key)
                return fail("invalid accelerator \"" + std::string(text) + "\": more than one key");
            accelerator.keysym = keysym_for(name);
            if (accelerator.keysym.empty())
                return fail("invalid accelerator \"" + std::string(text) + "\": unknown key \"" +
                            std::string(raw) + "\"");
            has_key = true;
        }
        // Without a further "+" the part just handled was the last one.
        if (plus == std::string_view::npos) break;
        rest.remove_prefix(plus + 1);
    }
    // Modifiers alone, such as "Ctrl+Shift", are not an accelerator.
    if (!has_key) return fail("invalid accelerator \"" + std::string(text) + "\": no key");
    return accelerator;
}

// The modifier order is fixed, so equal accelerators give equal text however they were typed.
std::string gtk_accelerator_name(const Accelerator& accelerator) {
    std::string name;
    if (accelerator.shift) name += "<Shift>";
    if (accelerator.control) name += "<Control>";
    if (accelerator.alt) name += "<Alt>";
    if (accelerator.super) name += "<Super>";
    return name + accelerator.keysym;
}

}  // namespace halvik
