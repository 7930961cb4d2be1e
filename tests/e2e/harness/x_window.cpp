/*
 * Runs xdotool, xprop and xwininfo as child processes and turns their printed text into window
 * ids, properties, geometry and titles. Every query starts the tools afresh and nothing is cached,
 * so two calls can see different states of the same window. Property queries go through
 * WindowProperties::parse, which stores raw text by name; list, strings and wm_state interpret
 * that text only when asked. The waiting functions repeat the plain queries through poll_until.
 */
#include "harness/x_window.h"

#include <charconv>
#include <sstream>

#include "harness/poll.h"
#include "harness/run_command.h"

namespace halvik::e2e {

namespace {

// The result points into the caller's text, which must outlive it. Blank text returns early
// because substr at npos would throw.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::optional<int> to_int(std::string_view text) {
    text = trim(text);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole trimmed text must be a number: "12px" stops at "p" and gives nullopt, as do empty
    // text and a value too large for int.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The value of "Label: value" lines of xwininfo.
std::optional<int> labelled_int(std::string_view text, std::string_view label) {
    // The braces matter: with parentheses this would declare a function instead of a stream.
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find(label);
        // Only blanks may stand before the label, so a label in the middle of a line is passed
        // over. The first match decides, even if its value is not a number.
        if (at != std::string::npos && trim(std::string_view(line).substr(0, at)).empty()) {
            return to_int(std::string_view(line).substr(at + label.size()));
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<WindowId> visible_windows_of(pid_t pid) {
    const auto result =
        run_command({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
    std::vector<WindowId> windows;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        if (!trim(line).empty()) windows.emplace_back(trim(line));
    }
    return windows;
}

std::optional<WindowId> wait_for_visible_window(pid_t pid, std::chrono::milliseconds timeout) {
    return poll_until(timeout, [&]() -> std::optional<WindowId> {
        // Each try runs a new search, and the window returned is the first one xdotool printed.
        auto windows = visible_windows_of(pid);
        if (windows.empty()) return std::nullopt;
        return windows.front();
    });
}

WindowProperties WindowProperties::parse(std::string_view output) {
    WindowProperties properties;
    std::istringstream lines{std::string(output)};
    std::string* continued = nullptr;  // a property whose value spans the following lines
    for (std::string line; std::getline(lines, line);) {
        // Indented lines belong to the property above them; with no such property open they are
        // dropped.
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            if (continued) *continued += std::string(trim(line)) + "\n";
            continue;
        }
        continued = nullptr;
        if (line.ends_with(":  not found.") || line.ends_with(": no such atom on any window.")) {
            continue;
        }
        const auto name_end = line.find_first_of("(:=");
        if (name_end == std::string::npos) continue;
        const std::string name(trim(std::string_view(line).substr(0, name_end)));
        // Tested before the line endings below, so a value that itself ends in "=" or ":" is still
        // stored whole.
        if (const auto equals = line.find(" = "); equals != std::string::npos) {
            properties.values_[name] = std::string(trim(std::string_view(line).substr(equals + 3)));
        } else if (line.ends_with(" =") || line.ends_with("=")) {
            properties.values_[name] = "";
        } else if (line.ends_with(":")) {
            // The pointer stays valid while the loop runs because std::map does not move its
            // elements on insertion.
            continued = &(properties.values_[name] = "");
        }
    }
    return properties;
}

bool WindowProperties::has(std::string_view name) const {
    return values_.contains(name);
}

const std::string* WindowProperties::raw(std::string_view name) const {
    auto found = values_.find(name);
    return found == values_.end() ? nullptr : &found->second;
}

// Splits at every comma, including those inside quotes, so quoted text belongs in strings(). An
// absent and an empty property both give an empty list; has() tells them apart.
std::vector<std::string> WindowProperties::list(std::string_view name) const {
    std::vector<std::string> items;
    const std::string* value = raw(name);
    if (!value) return items;
    std::istringstream parts(*value);
    for (std::string item; std::getline(parts, item, ',');) {
        if (!trim(item).empty()) items.emplace_back(trim(item));
    }
    return items;
}

std::vector<std::string> WindowProperties::strings(std::string_view name) const {
    std::vector<std::string> items;
    const std::string* value = raw(name);
    if (!value) return items;
    // xprop writes each string in double quotes with C escapes (\" \\ \ooo).
    for (std::size_t i = 0; i < value->size(); ++i) {
        if ((*value)[i] != '"') continue;
        std::string item;
        // Stops on the closing quote, which the outer loop then steps over; otherwise it would be
        // taken for the start of another string.
        for (++i; i < value->size() && (*value)[i] != '"'; ++i) {
            char c = (*value)[i];
            if (c == '\\' && i + 1 < value->size()) {
                c = (*value)[++i];
                if (c >= '0' && c <= '7') {
                    int code = 0;
                    // Reads up to three octal digits as one byte: \303 is 3*64 + 0*8 + 3 = 195. A
                    // UTF-8 character such as é arrives as two escapes, \303\251, and is put
                    // together byte by byte.
                    for (int digits = 0; digits < 3 && i < value->size() && (*value)[i] >= '0' &&
                                         (*value)[i] <= '7';
                         ++digits, ++i) {
                        code = code * 8 + ((*value)[i] - '0');
                    }
                    // The digit loop ends one past the last digit and the enclosing loop advances
                    // again, so without this step the next character would be lost.
                    --i;
                    c = static_cast<char>(code);
                } else if (c == 'n') {
                    c = '\n';
                }
            }
            item += c;
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::optional<std::string> WindowProperties::wm_state() const {
    const std::string* value = raw("WM_STATE");
    if (!value) return std::nullopt;
    constexpr std::string_view label = "window state:";
    const auto at = value->find(label);
    if (at == std::string::npos) return std::nullopt;
    // parse ends each continued line with a newline, which bounds the value here. If there were
    // none, end would be npos and substr would cut the count to the rest of the text.
    const auto end = value->find('\n', at);
    return std::string(
        trim(std::string_view(*value).substr(at + label.size(), end - at - label.size())));
}

bool WindowProperties::has_net_wm_state(std::string_view atom) const {
    for (const auto& item : list("_NET_WM_STATE")) {
        // Compares whole atoms, so a name that is only a prefix of a listed atom does not match.
        if (item == atom) return true;
    }
    return false;
}

WindowProperties read_window_properties(const WindowId& window) {
    const auto result = run_command({"xprop", "-id", window, "_NET_WM_STATE", "WM_STATE",
                                     "WM_CLASS", "_NET_WM_NAME", "WM_NAME", "_GTK_FRAME_EXTENTS"});
    return WindowProperties::parse(result.out);
}

std::optional<Geometry> inner_geometry(const WindowId& window) {
    const auto info = run_command({"xwininfo", "-id", window});
    if (!info.ok()) return std::nullopt;
    const auto x = labelled_int(info.out, "Absolute upper-left X:");
    const auto y = labelled_int(info.out, "Absolute upper-left Y:");
    const auto width = labelled_int(info.out, "Width:");
    const auto height = labelled_int(info.out, "Height:");
    // A partial reading is never returned: one missing or unreadable number discards the rest.
    if (!x || !y || !width || !height) return std::nullopt;
    Geometry geometry{*x, *y, *width, *height};

    const auto extents = read_window_properties(window).list("_GTK_FRAME_EXTENTS");
    // Without the property the list is empty and xwininfo's geometry is returned unchanged.
    if (extents.size() == 4) {
        const int left = to_int(extents[0]).value_or(0);
        const int right = to_int(extents[1]).value_or(0);
        const int top = to_int(extents[2]).value_or(0);
        const int bottom = to_int(extents[3]).value_or(0);
        // The extents come as left, right, top, bottom. A 900x700 window at (100, 50) with extents
        // 26, 26, 23, 29 becomes 848x648 at (126, 73).
        geometry = {geometry.x + left, geometry.y + top, geometry.width - left - right,
                    geometry.height - top - bottom};
    }
    return geometry;
}

std::string to_string(const Geometry& geometry) {
    // The plus signs are fixed, so a negative position prints as in "640x480+10+-5".
    return std::to_string(geometry.width) + "x" + std::to_string(geometry.height) + "+" +
           std::to_string(geometry.x) + "+" + std::to_string(geometry.y);
}

std::string title_of(const WindowId& window) {
    const auto names = read_window_properties(window).strings("_NET_WM_NAME");
    return names.empty() ? "" : names.front();
}

std::string wait_for_title(const WindowId& window, const std::string& wanted,
                           std::chrono::milliseconds timeout) {
    // Lives outside the lambda so that the last title read survives a timeout; callers compare the
    // result with the wanted title to learn whether the wait succeeded.
    std::string title;
    poll_until(timeout, [&] {
        title = title_of(window);
        return title == wanted;
    });
    return title;
}

}  // namespace halvik::e2e
