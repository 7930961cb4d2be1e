/*
 * Takes a snapshot of a process by counting entries under /proc and reading two lines of its
 * status file. The process may vanish midway: what can't be read then counts as zero or is
 * skipped. Snapshots can be folded together with keep_largest(), which gives separate maxima, not
 * the state at one moment.
 */
#include "harness/process_figures.h"

#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <system_error>

#include "harness/files.h"

namespace halvik::e2e {
namespace fs = std::filesystem;

namespace {

std::size_t entries_in(const fs::path& dir) {
    std::error_code error;
    std::size_t count = 0;
    // An iterator that fails to open equals end, so a missing directory counts as 0; a failure
    // midway ends the count with what was seen.
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
        ++count;
    return count;
}

// "VmRSS:    1234 kB" -> bytes.
std::uint64_t status_bytes(const std::string& status, std::string_view field) {
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);) {
        // stoull skips the blanks and stops before " kB": "VmRSS:    1234 kB" gives 1234, and
        // times 1024 that is 1263616 bytes.
        if (line.starts_with(field)) return std::stoull(line.substr(field.size())) * 1024;
    }
    return 0;
}

}  // namespace

void ProcessFigures::keep_largest(const ProcessFigures& other) {
    open_files = std::max(open_files, other.open_files);
    threads = std::max(threads, other.threads);
    resident = std::max(resident, other.resident);
    peak_resident = std::max(peak_resident, other.peak_resident);
    unnamed_files = std::max(unnamed_files, other.unnamed_files);
    unnamed_bytes = std::max(unnamed_bytes, other.unnamed_bytes);
}

std::string ProcessFigures::describe() const {
    constexpr std::uint64_t kMiB = 1 << 20;
    std::ostringstream text;
    text << "open files " << open_files << ", threads " << threads << ", resident "
         << resident / kMiB << " MiB, peak " << peak_resident / kMiB << " MiB, unnamed files "
         << unnamed_files << " (" << unnamed_bytes / kMiB << " MiB)";
    return text.str();
}

ProcessFigures process_figures(pid_t pid, const fs::path& dir) {
    const fs::path proc = fs::path("/proc") / std::to_string(pid);
    ProcessFigures figures;
    figures.threads = entries_in(proc / "task");
    const std::string status = read_bytes(proc / "status").value_or("");
    figures.resident = status_bytes(status, "VmRSS:");
    figures.peak_resident = status_bytes(status, "VmHWM:");
    // An unnamed file shows as "DIR/#INODE (deleted)"; stat through the link reaches the file.
    const std::string prefix = dir.string() + "/#";
    std::error_code error;
    for (fs::directory_iterator it(proc / "fd", error), end; !error && it != end;
         it.increment(error)) {
        // Counted before the link is looked at, so sockets, pipes and descriptors closed meanwhile
        // count as well.
        ++figures.open_files;
        std::error_code unreadable;
        const std::string target = fs::read_symlink(it->path(), unreadable).string();
        if (unreadable || !target.starts_with(prefix)) continue;
        struct stat file {};
        if (::stat(it->path().c_str(), &file) != 0) continue;
        ++figures.unnamed_files;
        // st_blocks counts allocated 512-byte units, so a sparse file adds its disk use, not its
        // length: 8 blocks add 4096 bytes.
        figures.unnamed_bytes += static_cast<std::uint64_t>(file.st_blocks) * 512;
    }
    return figures;
}

}  // namespace halvik::e2e
