// A program a test runs beside the application (a tray host, another X client): started with the
// test's own environment (the desktop's display and session bus), its output captured to files
// the test reads line by line, and stopped by its PID when the object goes away.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvik::e2e {

class HelperProcess {
  public:
    // Starts argv[0] (a path); output goes to `log_prefix` + ".stdout.log" / ".stderr.log".
    // Throws when it cannot be spawned.
    HelperProcess(std::vector<std::string> argv, const std::filesystem::path& log_prefix);
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    pid_t pid() const { return pid_; }

    // The complete lines it has printed so far.
    std::vector<std::string> lines() const;
    // Waits up to `timeout` for a printed line that `matches`, and returns the first one.
    std::optional<std::string> wait_for_line(std::function<bool(std::string_view)> matches,
                                             std::chrono::milliseconds timeout) const;
    std::string error_text() const;
    // What it printed and its errors, for a failure message.
    std::string transcript() const;

    // Waits up to `timeout` for it to print the line "ready"; when that does not come, `why`
    // holds `failure`, whether it still runs and its transcript.
    bool wait_ready(std::chrono::milliseconds timeout, std::string_view failure, std::string& why);

    // Whether it is still running (reaps it when it has ended).
    bool running();

    // SIGTERM, then SIGKILL when it has not ended after a grace period; idempotent.
    void stop();

  private:
    pid_t pid_ = -1;
    bool ended_ = false;
    std::filesystem::path stdout_path_;
    std::filesystem::path stderr_path_;
};

}  // namespace halvik::e2e
