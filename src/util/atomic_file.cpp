/*
 * Replaces a file in one step and reads files back whole. A write goes to a new file beside the
 * target, is flushed to disk and then renamed over it, so a reader opening the path finds the old
 * contents or the new ones, not half of each.
 */
#include "util/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "util/download_target.h"

namespace halvik {

namespace {

Failure os_failure() {
    return fail(os_error_text(errno));
}

Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            // A signal cut the call short before it wrote anything; the same bytes are tried
            // again.
            if (errno == EINTR) continue;
            return os_failure();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace

Status write_file_atomically(const std::string& path, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    // Process id and counter keep concurrent writers apart, and sharing the target's directory
    // keeps the rename within one file system.
    const std::string temporary =
        path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return os_failure();
    Status status = write_all(fd, bytes);
    // Must come before the rename, or a crash could leave the new name on missing data.
    if (status && ::fsync(fd) != 0) status = os_failure();
    if (::close(fd) != 0 && status) status = os_failure();
    if (status && ::rename(temporary.c_str(), path.c_str()) != 0) status = os_failure();
    if (!status) ::unlink(temporary.c_str());
    return status;
}

std::optional<std::string> read_whole_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string contents{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) return std::nullopt;
    return contents;
}

}  // namespace halvik
