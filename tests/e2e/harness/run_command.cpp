/*
 * Starts a program with its output on two pipes, collects both until they end, then reaps it. The
 * pipes are polled together, because a program blocked on one full pipe would never finish writing
 * the other. One deadline covers the collecting; when it passes the program is killed, and what it
 * printed so far is still returned.
 */
#include "harness/run_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <utility>

#include "harness/spawn.h"

namespace halvik::e2e {
namespace {

class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        // Emptying other before closing the old descriptor keeps a move onto itself from closing
        // it.
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

std::pair<Fd, Fd> make_pipe() {
    int fds[2];
    // Close-on-exec, so another child started meanwhile can't keep a write end across its exec and
    // hold back end of file.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    return {Fd(fds[0]), Fd(fds[1])};
}

}  // namespace

std::string describe(const std::vector<std::string>& argv) {
    std::string text;
    for (const auto& arg : argv) {
        if (!text.empty()) text += ' ';
        text += arg;
    }
    return text;
}

CommandResult run_command(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    if (argv.empty()) throw std::invalid_argument("run_command: empty argv");
    auto [out_read, out_write] = make_pipe();
    auto [err_read, err_write] = make_pipe();

    SpawnActions actions;
    actions.output_to_fds(out_write.get(), err_write.get());

    CommandResult result;
    pid_t pid = -1;
    try {
        pid = spawn_process(argv, actions, {.environment = std::nullopt, .search_path = true});
    } catch (const std::runtime_error& error) {
        // A program that can't be started gives a result, not an exception: exit_code stays -1 and
        // err says why.
        result.err = error.what();
        return result;
    }
    // The reads see end of file only once every write end is closed, this process's copies
    // included.
    out_write.reset();
    err_write.reset();

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::array<pollfd, 2> fds{pollfd{out_read.get(), POLLIN, 0}, pollfd{err_read.get(), POLLIN, 0}};
    std::array<std::string*, 2> sinks{&result.out, &result.err};
    int open_streams = 2;
    while (open_streams > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 && !result.timed_out) {
            // Killing closes its ends of the pipes, so the reads below still finish.
            result.timed_out = true;
            ::kill(pid, SIGKILL);
        }
        // After the kill, a process the program had started may still hold the pipes, so one
        // second of silence ends the loop.
        const int ready = ::poll(fds.data(), fds.size(), result.timed_out ? 1000 : left.count());
        if (ready < 0 && errno != EINTR) break;
        if (ready == 0 && result.timed_out) break;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // poll() skips a negative descriptor; the Fd objects still own the pipe ends and
                // close them.
                fds[i].fd = -1;
                --open_streams;
            }
        }
    }

    const auto status = reap(pid, /*block=*/true);
    // After a timeout exit_code stays -1, even if the program had just finished by itself.
    if (!result.timed_out && status && status->code) result.exit_code = *status->code;
    if (status) result.peak_rss_kib = status->peak_rss_kib;
    return result;
}

}  // namespace halvik::e2e
