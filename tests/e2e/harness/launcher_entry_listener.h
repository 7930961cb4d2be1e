// A dock's view of unread counts for one test: the Update signals of Unity's launcher-entry
// protocol that programs send on the session bus (tests/e2e/tools/launcher_entry_listener.py,
// under Debian's python3), and the answer a program gives a dock that asks later (Query). Start
// it before the application, so it hears every signal.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "harness/helper_process.h"

namespace halvik::e2e {

struct LauncherUpdate {
    std::string sender;  // the unique bus name that sent it
    std::string path;
    std::string app_uri;  // "application://ID.desktop"
    std::optional<std::int64_t> count;
    std::optional<bool> count_visible;

    bool operator==(const LauncherUpdate&) const = default;
};

std::string to_string(const LauncherUpdate& update);
std::string to_string(const std::vector<LauncherUpdate>& updates);

class LauncherEntryListener {
  public:
    explicit LauncherEntryListener(const std::filesystem::path& log_prefix);

    // Waits until it listens; false (with its output in `why`) otherwise.
    bool wait_ready(std::chrono::milliseconds timeout, std::string& why);

    // The signals heard so far, in order.
    std::vector<LauncherUpdate> updates() const;
    // Waits until at least `count` have been heard and returns them all.
    std::vector<LauncherUpdate> wait_for_updates(std::size_t count,
                                                 std::chrono::milliseconds timeout) const;

    // What the program at `sender` answers Query on `path` with (sender and path as in the
    // update); nullopt when it does not answer.
    std::optional<LauncherUpdate> query(const std::string& sender, const std::string& path) const;

    std::string transcript() const;

  private:
    HelperProcess listener_;
};

}  // namespace halvik::e2e
