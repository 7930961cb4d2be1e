/*
 * Runs a child process with its output sent to two log files, and learns of its progress by
 * reading those files again. No pipe has to be drained, and the output can still be read after the
 * process has ended. The process is stopped on destruction at the latest.
 */
#include "harness/helper_process.h"

#include "harness/files.h"
#include "harness/poll.h"
#include "harness/spawn.h"

namespace halvik::e2e {
namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kGracePeriod = 5s;

}  // namespace

HelperProcess::HelperProcess(std::vector<std::string> argv, const fs::path& log_prefix)
    : stdout_path_(log_prefix.string() + ".stdout.log"),
      stderr_path_(log_prefix.string() + ".stderr.log") {
    SpawnActions actions;
    actions.output_to_files(stdout_path_, stderr_path_);
    pid_ = spawn_process(argv, actions);
}

HelperProcess::~HelperProcess() {
    stop();
}

std::vector<std::string> HelperProcess::lines() const {
    const std::string text = read_bytes(stdout_path_).value_or("");
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only lines that have been finished: a line being written may still be cut short.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        // The text "ready\nca" gives just "ready"; "ca" appears once its newline is written.
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

std::optional<std::string> HelperProcess::wait_for_line(
    std::function<bool(std::string_view)> matches, std::chrono::milliseconds timeout) const {
    // The whole log is read again on each poll, so a line printed before this call matches as
    // well.
    return poll_until(timeout, [&]() -> std::optional<std::string> {
        for (const auto& line : lines()) {
            if (matches(line)) return line;
        }
        return std::nullopt;
    });
}

std::string HelperProcess::error_text() const {
    return read_bytes(stderr_path_).value_or("");
}

std::string HelperProcess::transcript() const {
    std::string text = "its output:";
    for (const auto& line : lines()) text += "\n  " + line;
    return text + "\nits errors:\n" + error_text();
}

bool HelperProcess::wait_ready(std::chrono::milliseconds timeout, std::string_view failure,
                               std::string& why) {
    if (wait_for_line([](std::string_view line) { return line == "ready"; }, timeout)) return true;
    why = std::string(failure) + (running() ? " (still running); " : " (ended); ") + transcript();
    return false;
}

bool HelperProcess::running() {
    // Once the end has been seen it is remembered and reap() is not asked again, since the system
    // may give a reaped process's number to another.
    if (pid_ < 0 || ended_) return false;
    ended_ = reap(pid_, false).has_value();
    return !ended_;
}

void HelperProcess::stop() {
    if (pid_ < 0) return;
    // A process that has already ended is not signalled, for the same reason.
    if (running()) stop_process(pid_, kGracePeriod, /*own_process_group=*/false);
    // Makes a second call do nothing, as when the destructor follows an explicit stop(), and makes
    // running() answer false.
    pid_ = -1;
}

}  // namespace halvik::e2e
