/*
 * Learns about windows by running X command-line tools and parsing what they print. view_of() and
 * frame_geometry() each combine several such commands, so their parts are read one after another
 * and not at a single instant. The waiting functions repeat these reads, which lets a change still
 * under way settle. Requests to the window manager return only the command's result; whether the
 * window followed has to be observed with the waits.
 */
#include "harness/x_desktop.h"

#include <charconv>
#include <sstream>
#include <vector>

#include "harness/poll.h"

namespace halvik::e2e {

namespace {

// Removes the line end a tool prints, so that the rest can be compared with a window id.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(text.begin());
    return text;
}

// The whole text has to be a number: "12" gives 12, while "", " 12", "12px" and a value too large
// for int give nothing.
std::optional<int> to_int(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// left, right, top, bottom as the window manager declares them; zeros without a frame.
std::vector<int> frame_extents(const WindowId& window) {
    const auto result = run_command({"xprop", "-id", window, "_NET_FRAME_EXTENTS"});
    const auto properties = WindowProperties::parse(result.out);
    std::vector<int> extents;
    for (const auto& item : properties.list("_NET_FRAME_EXTENTS")) {
        if (const auto value = to_int(item)) extents.push_back(*value);
    }
    // Callers index all four entries, so a missing, incomplete or unparsable property is replaced
    // by four zeros, which makes the frame equal to the client area.
    if (extents.size() != 4) extents.assign(4, 0);
    return extents;
}

}  // namespace

std::optional<WindowView> view_of(const WindowId& window) {
    const auto info = run_command({"xwininfo", "-id", window});
    // Only a failing xwininfo makes the view empty, for instance when the window no longer exists.
    if (!info.ok()) return std::nullopt;
    WindowView view;
    view.viewable = info.out.find("Map State: IsViewable") != std::string::npos;
    const WindowProperties properties = read_window_properties(window);
    view.iconified = properties.has_net_wm_state("_NET_WM_STATE_HIDDEN");
    view.fullscreen = properties.has_net_wm_state("_NET_WM_STATE_FULLSCREEN");
    // A window stretched in one direction only does not count as maximized.
    view.maximized = properties.has_net_wm_state("_NET_WM_STATE_MAXIMIZED_VERT") &&
                     properties.has_net_wm_state("_NET_WM_STATE_MAXIMIZED_HORZ");
    // This compares text, so the id has to be written the way xdotool prints it; the same number
    // in another notation would never be active.
    view.active = active_window() == window;
    view.wm_state = properties.wm_state().value_or("");
    return view;
}

std::string to_string(const WindowView& view) {
    std::ostringstream text;
    text << (view.viewable ? "viewable" : "unmapped") << (view.iconified ? " iconified" : "")
         << (view.fullscreen ? " fullscreen" : "") << (view.maximized ? " maximized" : "")
         << (view.active ? " active" : " inactive")
         << " WM_STATE=" << (view.wm_state.empty() ? "(none)" : view.wm_state);
    return text.str();
}

// Success and timeout return the same kind of value, so the caller has to test the view again. It
// is empty when the last read failed, even if earlier reads succeeded.
std::optional<WindowView> wait_for_view(const WindowId& window,
                                        const std::function<bool(const WindowView&)>& wanted,
                                        std::chrono::milliseconds timeout) {
    std::optional<WindowView> last;
    poll_until(timeout, [&] {
        last = view_of(window);
        return last && wanted(*last);
    });
    return last;
}

std::optional<Geometry> work_area() {
    const auto result = run_command({"xprop", "-root", "_NET_WORKAREA"});
    if (!result.ok()) return std::nullopt;
    // The numbers come as x, y, width and height. The first four are used and further ones are
    // ignored.
    const auto values = WindowProperties::parse(result.out).list("_NET_WORKAREA");
    if (values.size() < 4) return std::nullopt;
    std::vector<int> numbers;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto value = to_int(values[i]);
        if (!value) return std::nullopt;
        numbers.push_back(*value);
    }
    return Geometry{numbers[0], numbers[1], numbers[2], numbers[3]};
}

std::optional<Geometry> frame_geometry(const WindowId& window) {
    // The client's own position: GTK draws no invisible margins here (the window manager
    // decorates it), so xwininfo's client area is the inner area.
    auto inner = inner_geometry(window);
    if (!inner) return std::nullopt;
    const auto extents = frame_extents(window);
    // With extents 5, 5, 30, 5 an inner area of 800 by 600 at (105, 130) gives a frame of 810 by
    // 635 at (100, 100).
    return Geometry{inner->x - extents[0], inner->y - extents[2],
                    inner->width + extents[0] + extents[1],
                    inner->height + extents[2] + extents[3]};
}

std::optional<Geometry> wait_for_frame_at(const WindowId& window, int x, int y,
                                          std::chrono::milliseconds timeout) {
    return poll_until(timeout, [&]() -> std::optional<Geometry> {
        auto frame = frame_geometry(window);
        // The match is exact, so a window manager that places the frame even one pixel off lets
        // the wait run out.
        if (frame && frame->x == x && frame->y == y) return frame;
        return std::nullopt;
    });
}

WindowId active_window() {
    const auto result = run_command({"xdotool", "getactivewindow"});
    // A failed command gives an empty id, which matches no real window.
    return result.ok() ? trimmed(result.out) : WindowId();
}

// The -i option makes wmctrl take the window as a numeric id; without it the text would be matched
// against titles.
CommandResult close_through_window_manager(const WindowId& window) {
    return run_command({"wmctrl", "-i", "-c", window});
}

CommandResult move_frame(const WindowId& window, int x, int y) {
    // Gravity 1 (north-west): the position is the frame's top-left corner; -1 keeps the size.
    return run_command({"wmctrl", "-i", "-r", window, "-e",
                        "1," + std::to_string(x) + "," + std::to_string(y) + ",-1,-1"});
}

}  // namespace halvik::e2e
