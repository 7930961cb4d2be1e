/*
 * Drives one X client program in four modes, chosen by its first argument: grab, window, panel and
 * tray. Each class starts its own process in the constructor and learns what happened from the
 * lines that process prints. The waiting methods translate those lines into an outcome or a window
 * id, and the client lives as long as the object that holds it.
 */
#include "harness/other_x_client.h"

#include "harness/poll.h"

namespace halvik::e2e {

std::string to_string(GrabOutcome outcome) {
    switch (outcome) {
        case GrabOutcome::Grabbed:
            return "grabbed";
        case GrabOutcome::Refused:
            return "refused";
        // Failed leaves the switch for the shared return, so the function returns a text on every
        // path without a default case.
        case GrabOutcome::Failed:
            break;
    }
    return "failed";
}

OtherKeyGrab::OtherKeyGrab(const std::string& combination, const std::filesystem::path& log_prefix)
    : client_({HALVIK_E2E_X_CLIENT, "grab", combination}, log_prefix) {}

GrabOutcome OtherKeyGrab::wait_outcome(std::chrono::milliseconds timeout) {
    const auto line = client_.wait_for_line(
        [](std::string_view line) { return line == "grabbed" || line == "refused"; }, timeout);
    // No line means that neither answer came within the timeout, which is kept apart from a
    // refusal by another client.
    if (!line) return GrabOutcome::Failed;
    return *line == "grabbed" ? GrabOutcome::Grabbed : GrabOutcome::Refused;
}

OtherWindow::OtherWindow(const std::string& title, const std::filesystem::path& log_prefix)
    : client_({HALVIK_E2E_X_CLIENT, "window", title}, log_prefix) {}

std::optional<WindowId> OtherWindow::wait_for_id(std::chrono::milliseconds timeout) {
    // The id is the first line with any text in it; empty lines are passed over.
    return client_.wait_for_line([](std::string_view line) { return !line.empty(); }, timeout);
}

OtherPanel::OtherPanel(int top, int left, const std::filesystem::path& log_prefix)
    : client_({HALVIK_E2E_X_CLIENT, "panel", std::to_string(top), std::to_string(left)},
              log_prefix) {}

std::optional<WindowId> OtherPanel::wait_for_id(std::chrono::milliseconds timeout) {
    return client_.wait_for_line([](std::string_view line) { return !line.empty(); }, timeout);
}

OldStyleTray::OldStyleTray(const std::filesystem::path& log_prefix)
    : client_({HALVIK_E2E_X_CLIENT, "tray"}, log_prefix) {}

bool OldStyleTray::wait_ready(std::chrono::milliseconds timeout, std::string& why) {
    return client_.wait_ready(timeout, "the old-style tray did not take the tray selection", why);
}

std::optional<WindowId> OldStyleTray::wait_for_dock(std::size_t nth,
                                                    std::chrono::milliseconds timeout) const {
    return poll_until(timeout, [&]() -> std::optional<WindowId> {
        // The count starts over on each poll because lines() returns the whole output again. With
        // "dock A" and "dock B" printed, nth = 2 gives "B"; nth = 0 matches nothing, as the
        // counter is already 1 at the first request.
        std::size_t seen = 0;
        for (const auto& line : client_.lines()) {
            if (line.starts_with("dock ") && ++seen == nth) return line.substr(5);
        }
        return std::nullopt;
    });
}

bool OldStyleTray::wait_for_gone(const WindowId& icon, std::chrono::milliseconds timeout) const {
    // The whole line is compared, so an icon whose id merely begins with the same characters does
    // not match.
    return client_
        .wait_for_line([&icon](std::string_view line) { return line == "gone " + icon; }, timeout)
        .has_value();
}

}  // namespace halvik::e2e
