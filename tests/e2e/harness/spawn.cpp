/*
 * Starts child processes with posix_spawn and collects them with wait4. A caller sets the child's
 * output targets in a SpawnActions, hands it to spawn_process with the arguments and options, and
 * keeps the pid that comes back. That pid then goes to reap, wait_for_exit or stop_process. Once
 * one of them has returned a status, the kernel may give the number to another process, so it must
 * not be signalled or waited for again.
 */
#include "harness/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "harness/poll.h"

extern char** environ;

namespace halvik::e2e {

std::string ExitStatus::describe() const {
    if (code) return "exit status " + std::to_string(*code);
    if (signal) return std::string("signal ") + ::strsignal(*signal);
    return "unknown";
}

SpawnActions::SpawnActions() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
}

SpawnActions::~SpawnActions() {
    posix_spawn_file_actions_destroy(&actions_);
}

void SpawnActions::output_to_files(const std::filesystem::path& stdout_path,
                                   const std::filesystem::path& stderr_path) {
    // The paths are copied: the caller's strings need not outlive this object.
    posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, stdout_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, stderr_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

// The dup2 runs in the child and its copies are not close-on-exec, so pipe ends opened with
// O_CLOEXEC still reach the program as stdout and stderr while the originals close at exec.
void SpawnActions::output_to_fds(int stdout_fd, int stderr_fd) {
    posix_spawn_file_actions_adddup2(&actions_, stdout_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions_, stderr_fd, STDERR_FILENO);
}

namespace {

class SpawnAttributes {
  public:
    SpawnAttributes() { posix_spawnattr_init(&attributes_); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

  private:
    posix_spawnattr_t attributes_;
};

// The list borrows the strings' buffers and ends in the null pointer that exec needs, so `strings`
// must outlive it unchanged.
std::vector<char*> pointers(const std::vector<std::string>& strings) {
    std::vector<char*> list;
    for (const auto& text : strings) list.push_back(const_cast<char*>(text.c_str()));
    list.push_back(nullptr);
    return list;
}

}  // namespace

pid_t spawn_process(const std::vector<std::string>& argv, const SpawnActions& actions,
                    const SpawnOptions& options) {
    if (argv.empty()) throw std::invalid_argument("spawn_process: empty argv");
    const auto args = pointers(argv);
    // Declared outside the branch because envp points into it until the spawn call has returned.
    std::vector<char*> own_environment;
    char* const* envp = environ;
    if (options.environment) {
        own_environment = pointers(*options.environment);
        envp = own_environment.data();
    }
    SpawnAttributes attributes;
    if (options.own_process_group) {
        // Group 0 makes the child's own pid its group id, which is why stop_process can signal the
        // group as -pid.
        posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(attributes.get(), 0);
    }
    pid_t pid = -1;
    const auto spawn = options.search_path ? ::posix_spawnp : ::posix_spawn;
    // posix_spawn returns the error number itself, so errno is not consulted here.
    const int error = spawn(&pid, args[0], actions.get(), attributes.get(), args.data(), envp);
    if (error != 0) {
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    }
    return pid;
}

std::optional<ExitStatus> reap(pid_t pid, bool block) {
    int status = 0;
    struct rusage usage {};
    pid_t done;
    do {
        done = ::wait4(pid, &status, block ? 0 : WNOHANG, &usage);
    } while (done < 0 && errno == EINTR);
    // An error other than EINTR gives an empty status, so a poll on a pid that is not our child
    // ends at once.
    if (done < 0) return ExitStatus{};
    // With WNOHANG, wait4 returns 0 while the child still runs.
    if (done != pid) return std::nullopt;
    ExitStatus result;
    if (WIFEXITED(status)) result.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.peak_rss_kib = usage.ru_maxrss;
    return result;
}

std::optional<ExitStatus> wait_for_exit(pid_t pid, std::chrono::milliseconds timeout) {
    return poll_until(timeout, [&] { return reap(pid, false); });
}

ExitStatus stop_process(pid_t pid, std::chrono::milliseconds grace, bool own_process_group) {
    ::kill(pid, SIGTERM);
    if (auto status = wait_for_exit(pid, grace)) return *status;
    // The child is not reaped yet, so its pid cannot have been reused even if it ended just after
    // the wait.
    if (own_process_group) ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    return reap(pid, true).value_or(ExitStatus{});
}

}  // namespace halvik::e2e
