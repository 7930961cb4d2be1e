// One run of halvik-test-app (or of a packed application): started in a process group of its own
// with an environment built from scratch (so nothing of the developer's account leaks in), output
// captured to files, and the whole group - WebKit's helper processes included - stopped when the
// object goes away.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/spawn.h"
#include "harness/temp_home.h"

namespace halvik::e2e {

struct AppLaunch {
    std::filesystem::path app_document;
    std::filesystem::path shell_document;
    std::optional<std::filesystem::path> assets_dir;
    std::optional<std::string> lang;
    // e.g. G_MESSAGES_DEBUG while debugging a test; replaces a variable set above, DISPLAY too
    Environment extra_environment;
    // A program (absolute path first) that runs the application in its own place, as setpriv
    // does; the application keeps the process id it starts with.
    std::vector<std::string> wrapper;
    // Another build of the application that carries its own documents (one halvik-pack made):
    // started without arguments instead of the test application with the two documents.
    std::optional<std::filesystem::path> program;
};

class AppProcess {
  public:
    // Starts the application; throws when it cannot be spawned.
    AppProcess(TempHome& home, const AppLaunch& launch);
    ~AppProcess();
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Waits up to `timeout` for the application to end by itself.
    std::optional<ExitStatus> wait_exit(std::chrono::milliseconds timeout);
    // Non-blocking: the exit status once the application has ended.
    std::optional<ExitStatus> exit_status();

    // SIGTERM to the application, then (after a grace period, or once it has ended) SIGKILL to
    // whatever is left of its process group and helpers; idempotent.
    void terminate();

    std::string stdout_text() const;
    std::string stderr_text() const;

    // Of the application and the processes it started (WebKit's web and network processes), the
    // one whose resident memory peaked highest so far (VmHWM), by name, and that peak in bytes.
    struct PeakMemory {
        std::string process;
        std::uint64_t bytes = 0;
    };
    PeakMemory largest_peak_memory() const;

    // The processes the application started (WebKit's helpers, and the sandbox's launchers
    // around them) whose name /proc/PID/comm gives as `name` (at most 15 characters).
    std::vector<pid_t> helpers_named(std::string_view name) const;
    // Waits for such a helper other than `other_than` (one that has ended, say), and returns it.
    std::optional<pid_t> wait_for_helper(std::string_view name, std::chrono::milliseconds timeout,
                                         pid_t other_than = -1) const;

  private:
    pid_t pid_ = -1;
    std::optional<ExitStatus> exit_;
    std::filesystem::path stdout_path_;
    std::filesystem::path stderr_path_;
};

}  // namespace halvik::e2e
