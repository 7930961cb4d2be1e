/*
 * Builds xdotool command lines for keys, clicks and drags and runs each as one command. Gestures
 * with inner timing keep their pauses inside that command, so process start-up does not stretch
 * them. The separate press, move and release functions leave the button held between calls, so the
 * caller has to pair them. Coordinates are root coordinates, which page_point() derives from page
 * pixels.
 */
#include "harness/x_input.h"

#include <cmath>

#include "harness/poll.h"

namespace halvik::e2e {

namespace {

// Modifiers wrap the action in mirrored order: "ctrl" and "shift" around "key r" give keydown
// ctrl, keydown shift, key r, keyup shift, keyup ctrl. One command holds it all, so no modifier
// stays down between commands.
std::vector<std::string> with_modifiers(const std::vector<std::string>& modifiers,
                                        std::vector<std::string> action) {
    std::vector<std::string> argv{"xdotool"};
    for (const auto& key : modifiers) argv.insert(argv.end(), {"keydown", key});
    argv.insert(argv.end(), action.begin(), action.end());
    for (auto key = modifiers.rbegin(); key != modifiers.rend(); ++key)
        argv.insert(argv.end(), {"keyup", *key});
    return argv;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

bool activate(const WindowId& window) {
    // The result is not looked at, because the poll below decides by asking which window is
    // active.
    run_command({"xdotool", "windowactivate", "--sync", window});
    return poll_until(kSettleTimeout, [&] {
        return trimmed(run_command({"xdotool", "getactivewindow"}).out) == window;
    });
}

std::optional<ScreenPoint> page_point(const WindowId& window, double page_x, double page_y) {
    const auto inner = inner_geometry(window);
    if (!inner) return std::nullopt;
    // The page offset is rounded before it is added, halves away from zero: 10.5 in a window whose
    // inner area starts at x 100 gives 111.
    return ScreenPoint{inner->x + static_cast<int>(std::lround(page_x)),
                       inner->y + static_cast<int>(std::lround(page_y))};
}

CommandResult press_keys(std::string_view combination) {
    // As a hand does it: the modifiers go down first and come up last, so the key's release
    // still carries them (`xdotool key a+b` would release them in pressing order).
    std::vector<std::string> keys;
    std::size_t start = 0;
    // Each part before a '+' becomes a modifier and the remainder is the key: "ctrl+shift+r"
    // leaves "r", and a plain "r" has no modifiers. As '+' is the separator, the plus key itself
    // has to be given by name.
    for (std::size_t plus; (plus = combination.find('+', start)) != std::string_view::npos;
         start = plus + 1) {
        keys.emplace_back(combination.substr(start, plus - start));
    }
    keys.emplace_back(combination.substr(start));
    const std::string key = keys.back();
    keys.pop_back();
    return run_command(with_modifiers(keys, {"key", key}));
}

// The delay is 50 milliseconds between keystrokes, so long texts take noticeable time: 100
// characters need about 5 seconds.
CommandResult type_text(std::string_view text) {
    return run_command({"xdotool", "type", "--delay", "50", std::string(text)});
}

CommandResult click_at(ScreenPoint at, int count, const std::vector<std::string>& modifiers) {
    std::vector<std::string> action{"mousemove", std::to_string(at.x), std::to_string(at.y),
                                    "click"};
    // Within the double-click time, as a user's double click is.
    if (count > 1)
        action.insert(action.end(), {"--repeat", std::to_string(count), "--delay", "80"});
    // The button number follows the options of the click command, so it is added last. A count of
    // 1 or less still clicks once.
    action.push_back("1");
    return run_command(with_modifiers(modifiers, std::move(action)));
}

CommandResult held_clicks_at(ScreenPoint at, int count, double hold_seconds) {
    std::vector<std::string> argv{"xdotool", "mousemove", std::to_string(at.x),
                                  std::to_string(at.y)};
    const std::string hold = std::to_string(hold_seconds);
    for (int click = 0; click < count; ++click) {
        // The pause goes between clicks, not before the first: two clicks held 0.3 s run press,
        // 0.3, release, 0.08, press, 0.3, release. A count of 0 only moves the pointer.
        if (click > 0) argv.insert(argv.end(), {"sleep", "0.08"});
        argv.insert(argv.end(), {"mousedown", "1", "sleep", hold, "mouseup", "1"});
    }
    return run_command(argv);
}

CommandResult drag(ScreenPoint from, ScreenPoint to) {
    constexpr int kSteps = 10;
    std::vector<std::string> argv{"xdotool", "mousemove", std::to_string(from.x),
                                  std::to_string(from.y), "mousedown", "1",
                                  // The page asks for the move through the bridge once it has
                                  // seen the press; a hand takes at least this long too.
                                  "sleep", "0.5"};
    for (int step = 1; step <= kSteps; ++step) {
        // Multiplying before dividing keeps the steps even and the end exact: from 100 to 145 the
        // first step is 100 + 45 / 10 = 104 and the tenth is 145.
        const int x = from.x + (to.x - from.x) * step / kSteps;
        const int y = from.y + (to.y - from.y) * step / kSteps;
        argv.insert(argv.end(),
                    {"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.05"});
    }
    argv.insert(argv.end(), {"sleep", "0.3", "mouseup", "1"});
    return run_command(argv);
}

// The button stays down after the command ends, so each call needs a release_button() on every
// path, including failures.
CommandResult press_button_at(ScreenPoint at) {
    return run_command(
        {"xdotool", "mousemove", std::to_string(at.x), std::to_string(at.y), "mousedown", "1"});
}

CommandResult move_pointer(ScreenPoint to) {
    return run_command({"xdotool", "mousemove", std::to_string(to.x), std::to_string(to.y)});
}

CommandResult release_button() {
    return run_command({"xdotool", "mouseup", "1"});
}

}  // namespace halvik::e2e
