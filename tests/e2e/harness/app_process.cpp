#include "harness/app_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "harness/files.h"
#include "harness/poll.h"
#include "harness/programs_under_test.h"

namespace halvik::e2e {
namespace fs = std::filesystem;

namespace {

// A process that has ended and waits for its parent to reap it.
bool is_zombie(pid_t pid) {
    const std::string stat =
        read_bytes(fs::path("/proc") / std::to_string(pid) / "stat").value_or("");
    const auto close = stat.rfind(')');
    return close == std::string::npos || stat.size() < close + 3 || stat[close + 2] == 'Z';
}

constexpr std::chrono::milliseconds kGracePeriod = 5s;

// Only what a desktop session provides and the application may read, and the sanitizers'
// options when the application is a sanitizer build; the rest of the test's environment (the
// developer's HOME, XDG_*, LANG...) stays out.
Environment desktop_environment() {
    Environment env;
    for (const char* name : {"PATH", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY",
                             "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name); value && *value) env.emplace_back(name, value);
    }
    return env;
}

// One process as /proc shows it; the start time tells it apart from a later process that got
// the same PID.
struct ProcessEntry {
    pid_t pid = 0;
    pid_t parent = 0;
    unsigned long long start_time = 0;
};

// The text of /proc/PID/stat, or "" once the process is gone. Read with read(2): the process
// may end between open and read, and the read then fails (ESRCH), which a stream would throw
// as an exception.
std::string read_stat(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text(1024, '\0');
    ssize_t got;
    do {
        got = ::read(fd, text.data(), text.size());
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text;
}

std::optional<ProcessEntry> read_process(pid_t pid) {
    const std::string stat = read_stat(pid);
    // "pid (comm) state ppid ... starttime(22nd field)": comm may hold spaces and parentheses.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(stat.substr(close + 1));
    ProcessEntry entry{pid};
    std::string field;
    for (int index = 3; index <= 22 && rest >> field; ++index) {
        if (index == 4) entry.parent = static_cast<pid_t>(std::stol(field));
        if (index == 22) entry.start_time = std::stoull(field);
    }
    return entry;
}

// Processes that descend from `root`. WebKit's helpers stay in the group we start, but if one
// ever moves to a session of its own it is still found this way.
std::vector<ProcessEntry> descendants_of(pid_t root) {
    std::multimap<pid_t, ProcessEntry> children;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc) return {};
    while (const dirent* entry = ::readdir(proc.get())) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0) continue;
        if (auto process = read_process(static_cast<pid_t>(pid))) {
            children.emplace(process->parent, *process);
        }
    }
    std::vector<ProcessEntry> found;
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const pid_t parent = pending.back();
        pending.pop_back();
        auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            found.push_back(it->second);
            pending.push_back(it->second.pid);
        }
    }
    return found;
}

void kill_if_same(const ProcessEntry& helper) {
    const auto now = read_process(helper.pid);
    if (now && now->start_time == helper.start_time) ::kill(helper.pid, SIGKILL);
}

}  // namespace

AppProcess::AppProcess(TempHome& home, const AppLaunch& launch) {
    const fs::path prefix = home.next_log_prefix();
    stdout_path_ = prefix.string() + ".stdout.log";
    stderr_path_ = prefix.string() + ".stderr.log";

    std::vector<std::string> argv = launch.wrapper;
    if (launch.program) {
        argv.push_back(launch.program->string());
    } else {
        for (std::string arg :
             {test_app_path(), launch.app_document.string(), launch.shell_document.string()})
            argv.push_back(std::move(arg));
        if (launch.assets_dir) argv.push_back(launch.assets_dir->string());
    }

    Environment env = desktop_environment();
    for (auto& entry : home.environment()) env.push_back(std::move(entry));
    if (launch.lang) env.emplace_back("LANG", *launch.lang);
    for (const auto& entry : launch.extra_environment) {
        std::erase_if(env, [&](const auto& earlier) { return earlier.first == entry.first; });
        env.push_back(entry);
    }
    std::vector<std::string> env_lines;
    for (const auto& [name, value] : env) env_lines.push_back(name + "=" + value);

    SpawnActions actions;
    actions.output_to_files(stdout_path_, stderr_path_);
    // A group of its own, so one kill reaches WebKit's web and network processes as well.
    pid_ = spawn_process(argv, actions,
                         {.environment = std::move(env_lines), .own_process_group = true});
}

AppProcess::~AppProcess() {
    terminate();
}

AppProcess::PeakMemory AppProcess::largest_peak_memory() const {
    PeakMemory largest;
    if (pid_ < 0) return largest;
    std::vector<pid_t> pids{pid_};
    for (const auto& helper : descendants_of(pid_)) pids.push_back(helper.pid);
    for (const pid_t pid : pids) {
        std::istringstream status(
            read_bytes(fs::path("/proc") / std::to_string(pid) / "status").value_or(""));
        PeakMemory here;
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("Name:"))
                here.process = line.substr(line.find_first_not_of(" \t", 5));
            if (line.starts_with("VmHWM:")) here.bytes = std::stoull(line.substr(6)) * 1024;
        }
        if (here.bytes > largest.bytes) largest = here;
    }
    return largest;
}

std::vector<pid_t> AppProcess::helpers_named(std::string_view name) const {
    std::vector<pid_t> found;
    if (pid_ < 0) return found;
    for (const auto& helper : descendants_of(pid_)) {
        std::string comm =
            read_bytes(fs::path("/proc") / std::to_string(helper.pid) / "comm").value_or("");
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        if (comm == name) found.push_back(helper.pid);
    }
    return found;
}

std::optional<pid_t> AppProcess::wait_for_helper(std::string_view name,
                                                 std::chrono::milliseconds timeout,
                                                 pid_t other_than) const {
    std::optional<pid_t> found;
    poll_until(timeout, [&] {
        for (const pid_t helper : helpers_named(name))
            if (helper != other_than && !is_zombie(helper)) found = helper;
        return found.has_value();
    });
    return found;
}

std::optional<ExitStatus> AppProcess::exit_status() {
    if (!exit_ && pid_ >= 0) exit_ = reap(pid_, false);
    return exit_;
}

std::optional<ExitStatus> AppProcess::wait_exit(std::chrono::milliseconds timeout) {
    if (!exit_ && pid_ >= 0) exit_ = wait_for_exit(pid_, timeout);
    return exit_;
}

void AppProcess::terminate() {
    if (pid_ < 0) return;
    const std::vector<ProcessEntry> helpers = descendants_of(pid_);
    if (!exit_) {
        // The application alone, as a session ends a program: it stops its web processes
        // itself. A signal to the whole group could end a web process the application is
        // just starting, which WebKit takes for a crash and aborts on.
        exit_ = stop_process(pid_, kGracePeriod, /*own_process_group=*/true);
    }
    // Whatever of the group or the helpers outlived the application goes too.
    ::kill(-pid_, SIGKILL);
    for (const auto& helper : helpers) kill_if_same(helper);
    pid_ = -1;
}

std::string AppProcess::stdout_text() const {
    return read_bytes(stdout_path_).value_or("");
}
std::string AppProcess::stderr_text() const {
    return read_bytes(stderr_path_).value_or("");
}

}  // namespace halvik::e2e
