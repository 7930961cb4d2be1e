#include "util/files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/files/download_target.h"
#include "util/files/file_descriptor.h"

namespace halvik {

namespace {}  // namespace

Result<std::string> read_regular_file(const std::string& path, std::size_t limit) {
    // O_NONBLOCK makes the open of a FIFO return at once instead of waiting for a writer; for a
    // regular file it changes nothing.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) return fail(os_error_text(errno));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return fail(os_error_text(errno));
    if (!S_ISREG(status.st_mode)) return fail("not a regular file");

    std::string contents(limit, '\0');
    std::size_t filled = 0;
    while (filled < limit) {
        const ssize_t got = ::read(file.get(), contents.data() + filled, limit - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(os_error_text(errno));
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    contents.resize(filled);
    return contents;
}

}  // namespace halvik
