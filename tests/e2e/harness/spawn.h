// Starting and reaping the processes a test runs (the application, tools it reads from, helpers
// beside the application). Arguments go as a vector straight to the program: no shell ever sees
// them. Every process is started with stdin on /dev/null, so none can wait on the test's input.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace halvik::e2e {

struct ExitStatus {
    std::optional<int> code;    // set when the process exited
    std::optional<int> signal;  // set when a signal ended it
    // The largest resident set it had, when reaped here. The kernel counts the address space a
    // process leaves at exec too, and a spawned process leaves the test's: so this is at least
    // the test's own size at the start, and bounds the program's peak from above.
    long peak_rss_kib = 0;

    bool exited_with_failure() const { return code && *code != 0; }
    std::string describe() const;
};

// Where the child's stdout and stderr go: files (created, or emptied) or descriptors the parent
// holds (the write ends of pipes).
class SpawnActions {
  public:
    SpawnActions();
    ~SpawnActions();
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    void output_to_files(const std::filesystem::path& stdout_path,
                         const std::filesystem::path& stderr_path);
    void output_to_fds(int stdout_fd, int stderr_fd);

    const posix_spawn_file_actions_t* get() const { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

struct SpawnOptions {
    // "NAME=value" lines; nothing: the test's own environment (the desktop's display and bus).
    std::optional<std::vector<std::string>> environment;
    // Look argv[0] up on PATH; else it is a path.
    bool search_path = false;
    // A process group of its own, so one kill reaches whatever it starts.
    bool own_process_group = false;
};

// Starts argv; throws std::runtime_error ("cannot start ARGV0: REASON") when it cannot.
pid_t spawn_process(const std::vector<std::string>& argv, const SpawnActions& actions,
                    const SpawnOptions& options = {});

// The child's exit status once it has ended (waiting for that when `block`), nothing while it
// runs. A process that is no child of ours (any more) counts as ended, its status unknown.
std::optional<ExitStatus> reap(pid_t pid, bool block);

// Waits up to `timeout` for the child to end by itself.
std::optional<ExitStatus> wait_for_exit(pid_t pid, std::chrono::milliseconds timeout);

// SIGTERM to the child, as a session ends a program; SIGKILL when it has not ended after
// `grace` (to its whole group as well when it was started in one of its own). Reaps it.
ExitStatus stop_process(pid_t pid, std::chrono::milliseconds grace, bool own_process_group);

}  // namespace halvik::e2e
