/*
 * Reads what a notification server, run as a Python helper process, prints about the calls it
 * receives. Its lines start with a word, "notify " or "close ", followed by a JSON object; shown()
 * and closed() each pick their own kind from the whole output on every call. Actions in the other
 * direction, the check in wait_ready() and click(), run the same tool again as a short command
 * that reports back on its standard output.
 */
#include "harness/notification_server.h"

#include <sstream>

#include "harness/desktop_tools.h"
#include "harness/poll.h"
#include "harness/run_command.h"

namespace halvik::e2e {

namespace {

constexpr std::string_view kTool = "notification_server.py";

// The JSON after `prefix` on a line the server printed, or a discarded value.
nlohmann::json payload(const std::string& line, std::string_view prefix) {
    // A discarded value is what a failed parse gives as well, so callers need just one is_object()
    // test for a foreign line and for broken JSON.
    if (!line.starts_with(prefix)) return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(line.substr(prefix.size()), nullptr, /*allow_exceptions=*/false);
}

}  // namespace

bool DesktopNotification::offers_action(const std::string& key) const {
    // The step of 2 visits keys and skips labels: with actions "default", "Open", the key
    // "default" is found at 0 and "Open" at 1 is never compared.
    for (std::size_t i = 0; i < actions.size(); i += 2) {
        if (actions[i] == key) return true;
    }
    return false;
}

std::string to_string(const DesktopNotification& notification) {
    std::ostringstream text;
    text << "#" << notification.id << " from \"" << notification.app_name << "\": \""
         << notification.summary << "\" / \"" << notification.body << "\" actions [";
    // Keys and labels are both printed, in their stored order, so the text shows the list as the
    // client sent it.
    for (std::size_t i = 0; i < notification.actions.size(); ++i)
        text << (i ? ", " : "") << '"' << notification.actions[i] << '"';
    text << "] hints " << notification.hints.dump();
    return text.str();
}

NotificationServer::NotificationServer(const std::filesystem::path& log_prefix)
    : server_(python_tool(kTool, {"serve"}), log_prefix) {}

// Two stages, each filling `why` with its own reason: first the helper must print its ready line,
// then a separate command must get an answer from it.
bool NotificationServer::wait_ready(std::chrono::milliseconds timeout, std::string& why) {
    if (!server_.wait_ready(
            timeout, "the notification server did not take org.freedesktop.Notifications", why))
        return false;
    // One call through the bus before the application's: the server's first answer is its
    // slowest, and the application gives it only moments.
    const auto answer = run_command(python_tool(kTool, {"capabilities"}), 20s);
    if (answer.ok()) return true;
    why = "the notification server does not answer: " + answer.out + answer.err;
    return false;
}

std::vector<DesktopNotification> NotificationServer::shown() const {
    std::vector<DesktopNotification> found;
    for (const auto& line : server_.lines()) {
        const auto call = payload(line, "notify ");
        if (!call.is_object()) continue;
        DesktopNotification notification;
        // Absent fields fall back to 0, empty text or empty containers, so an incomplete call
        // still counts as a notification and shows up in a test's comparison.
        notification.id = call.value("id", 0u);
        notification.app_name = call.value("app_name", "");
        notification.summary = call.value("summary", "");
        notification.body = call.value("body", "");
        notification.actions = call.value("actions", std::vector<std::string>{});
        notification.hints = call.value("hints", nlohmann::json::object());
        found.push_back(std::move(notification));
    }
    return found;
}

std::vector<DesktopNotification> NotificationServer::wait_for_shown(
    std::size_t count, std::chrono::milliseconds timeout) const {
    // A timeout is not reported as such. The list is read afresh afterwards, so it can be shorter
    // than count, or longer when more arrived meanwhile; callers check its size.
    poll_until(timeout, [&] { return shown().size() >= count; });
    return shown();
}

std::vector<std::uint32_t> NotificationServer::closed() const {
    std::vector<std::uint32_t> ids;
    for (const auto& line : server_.lines()) {
        const auto call = payload(line, "close ");
        if (call.is_object()) ids.push_back(call.value("id", 0u));
    }
    return ids;
}

std::string NotificationServer::transcript() const {
    return "the notification server: " + server_.transcript();
}

std::string NotificationServer::click(std::uint32_t id, const std::string& action_key) const {
    const auto result =
        run_command(python_tool(kTool, {"invoke", std::to_string(id), action_key}), 20s);
    // The printed JSON decides, not the exit status: "ok" true means success, any other object
    // supplies its "error" text, and output that is no object is returned whole with the error
    // output.
    const auto answer = nlohmann::json::parse(result.out, nullptr, /*allow_exceptions=*/false);
    if (answer.is_object() && answer.value("ok", false)) return "";
    if (answer.is_object()) return answer.value("error", "the click failed");
    return "the notification tool failed: " + result.out + result.err;
}

}  // namespace halvik::e2e
