#include "harness/helper_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "harness/poll.h"

extern char** environ;

namespace halvik::e2e {
namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kGracePeriod = 5s;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SpawnActions {
  public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

HelperProcess::HelperProcess(std::vector<std::string> argv, const fs::path& log_prefix)
    : stdout_path_(log_prefix.string() + ".stdout.log"),
      stderr_path_(log_prefix.string() + ".stderr.log") {
    if (argv.empty()) throw std::invalid_argument("HelperProcess: empty argv");
    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, stdout_path_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, stderr_path_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    const int error = ::posix_spawn(&pid_, args[0], actions.get(), nullptr, args.data(), environ);
    if (error != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    }
}

HelperProcess::~HelperProcess() {
    stop();
}

std::vector<std::string> HelperProcess::lines() const {
    const std::string text = read_file(stdout_path_);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only lines that have been finished: a line being written may still be cut short.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

std::optional<std::string> HelperProcess::wait_for_line(
    std::function<bool(std::string_view)> matches, std::chrono::milliseconds timeout) const {
    return poll_until(timeout, [&]() -> std::optional<std::string> {
        for (const auto& line : lines()) {
            if (matches(line)) return line;
        }
        return std::nullopt;
    });
}

std::string HelperProcess::error_text() const {
    return read_file(stderr_path_);
}

bool HelperProcess::running() {
    if (pid_ < 0 || ended_) return false;
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(pid_, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == pid_ || done < 0) ended_ = true;
    return !ended_;
}

void HelperProcess::stop() {
    if (pid_ < 0) return;
    if (running()) {
        ::kill(pid_, SIGTERM);
        if (!poll_until(kGracePeriod, [&] { return !running(); })) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    pid_ = -1;
}

}  // namespace halvik::e2e
