/*
 * Replaces a file by writing a temporary in the same directory and renaming it over the target.
 * Each write first clears temporaries of dead processes, then writes, flushes, closes and renames
 * in that order, each step only counting while the earlier ones succeeded. The first error is the
 * one returned.
 */
#include "util/files/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <csignal>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "util/files/download_target.h"

namespace halvik {

namespace {

Failure os_failure() {
    return fail(os_error_text(errno));
}

Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return os_failure();
        }
        // A write may take only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// A temporary is named path + ".tmp-<pid>-<n>". One whose process no longer runs was left by a
// crash or a kill between its creation and its rename, and nobody will ever rename it.
void remove_orphaned_temporaries(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    const std::string prefix = target.filename().string() + ".tmp-";
    std::error_code error;
    for (fs::directory_iterator
             entry(target.parent_path().empty() ? "." : target.parent_path(), error),
         end;
         !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        pid_t pid = 0;
        const auto [after, parsed] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
        // The pid must be followed by "-", as in "123-0". Zero and negative values are skipped
        // because kill would take them for process groups.
        if (parsed != std::errc() || after == rest.data() + rest.size() || *after != '-' ||
            pid <= 0)
            continue;
        // Signal 0 only tests for existence. Any error but ESRCH, such as EPERM, means the process
        // may be alive, and our own pid may belong to another thread's write in progress.
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        ::unlink(entry->path().c_str());
    }
}

}  // namespace

Status write_file_atomically(const std::string& path, std::string_view bytes) {
    remove_orphaned_temporaries(path);
    static std::atomic<unsigned> counter{0};
    const std::string temporary =
        path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return os_failure();
    Status status = write_all(fd, bytes);
    // Flushed before the rename, so that the name does not come to point at data a crash could
    // still lose.
    if (status && ::fsync(fd) != 0) status = os_failure();
    // The descriptor is closed even after a failure, but a close error does not replace an earlier
    // one.
    if (::close(fd) != 0 && status) status = os_failure();
    if (status && ::rename(temporary.c_str(), path.c_str()) != 0) status = os_failure();
    if (!status) ::unlink(temporary.c_str());
    return status;
}

}  // namespace halvik
