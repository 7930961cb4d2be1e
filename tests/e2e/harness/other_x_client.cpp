#include "harness/other_x_client.h"

namespace halvik::e2e {

std::string to_string(GrabOutcome outcome) {
    switch (outcome) {
        case GrabOutcome::Grabbed:
            return "grabbed";
        case GrabOutcome::Refused:
            return "refused";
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
    if (!line) return GrabOutcome::Failed;
    return *line == "grabbed" ? GrabOutcome::Grabbed : GrabOutcome::Refused;
}

OtherWindow::OtherWindow(const std::string& title, const std::filesystem::path& log_prefix)
    : client_({HALVIK_E2E_X_CLIENT, "window", title}, log_prefix) {}

std::optional<WindowId> OtherWindow::wait_for_id(std::chrono::milliseconds timeout) {
    return client_.wait_for_line([](std::string_view line) { return !line.empty(); }, timeout);
}

OtherPanel::OtherPanel(int top, int left, const std::filesystem::path& log_prefix)
    : client_({HALVIK_E2E_X_CLIENT, "panel", std::to_string(top), std::to_string(left)},
              log_prefix) {}

std::optional<WindowId> OtherPanel::wait_for_id(std::chrono::milliseconds timeout) {
    return client_.wait_for_line([](std::string_view line) { return !line.empty(); }, timeout);
}

}  // namespace halvik::e2e
