// The desktop's notification server for one test: it owns org.freedesktop.Notifications on the
// session bus (tests/e2e/tools/notification_server.py, under Debian's python3), records every
// notification a client asks it to show, and clicks one as a user does in its bubble. Start it
// before the application, so the application finds the server at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness/helper_process.h"

namespace halvik::e2e {

struct DesktopNotification {
    std::uint32_t id = 0;
    std::string app_name;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;  // key, label, key, label...
    nlohmann::json hints;

    // Whether `key` is one of the actions (keys sit at the even places).
    bool offers_action(const std::string& key) const;
};

std::string to_string(const DesktopNotification& notification);

class NotificationServer {
  public:
    explicit NotificationServer(const std::filesystem::path& log_prefix);

    // Waits until the server owns its name; false (with the server's output in `why`) otherwise.
    bool wait_ready(std::chrono::milliseconds timeout, std::string& why);

    // The notifications shown so far, in the order they were asked for.
    std::vector<DesktopNotification> shown() const;
    // Waits until at least `count` have been shown and returns all of them.
    std::vector<DesktopNotification> wait_for_shown(std::size_t count,
                                                    std::chrono::milliseconds timeout) const;
    // The ids the client closed through CloseNotification, in order.
    std::vector<std::uint32_t> closed() const;

    // Everything the server printed and logged, for failure messages.
    std::string transcript() const;

    // A click on the bubble of notification `id`: the server emits ActionInvoked(id,
    // `action_key`) and then NotificationClosed(id, dismissed). "" when that was done, else why
    // not.
    std::string click(std::uint32_t id, const std::string& action_key = "default") const;

  private:
    HelperProcess server_;
};

}  // namespace halvik::e2e
