#include "util/files/download_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>

#include "util/files/check_file_or_append.h"
#include "util/files/user_dirs.h"
#include "util/text/json_writer.h"
#include "util/text/percent_encoding.h"
#include "util/text/utf8.h"
#include "util/web/url.h"

namespace halvik {

namespace {

Failure invalid_name(std::string_view filename, std::string_view reason) {
    std::string text = "invalid file name ";
    json::append_json_string(text, filename);
    text += ": ";
    text += reason;
    return fail(std::move(text));
}

}  // namespace

std::string os_error_text(int error_number) {
    char buffer[256];
    // The GNU strerror_r: returns the text, which may or may not be in `buffer`.
    std::string text = ::strerror_r(error_number, buffer, sizeof buffer);
    text += " (os error ";
    text += std::to_string(error_number);
    text += ')';
    return text;
}

namespace {

// Writes every byte, resuming after interruptions and short writes.
Status write_all_to(int fd, std::string_view bytes) {
    const char* next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        // A regular file reports lack of space as an error, so 0 for a non-empty write only
        // comes from a broken file system; without this it would loop for ever.
        if (written == 0) return fail(os_error_text(EIO));
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    return {};
}

}  // namespace

Result<std::string> safe_file_name(std::string_view filename) {
    const std::size_t slash = filename.rfind('/');
    const std::string_view name =
        slash == std::string_view::npos ? filename : filename.substr(slash + 1);
    if (name.empty()) return invalid_name(filename, "it ends without a file name");
    if (name == "." || name == "..") return invalid_name(filename, "it names a directory");
    if (name.find('\0') != std::string_view::npos) {
        return invalid_name(filename, "it contains a NUL byte");
    }
    return std::string(name);
}

std::optional<std::string> last_path_segment(std::string_view url) {
    auto parsed = parse_url(url);
    if (!parsed || parsed->opaque_path) return std::nullopt;
    const std::string& path = parsed->path;
    return path.substr(path.rfind('/') + 1);
}

Result<std::string> safe_file_name_for_url(std::string_view filename, std::string_view url) {
    auto name = safe_file_name(filename);
    if (!name) return name;
    if (last_path_segment(url) != filename) return name;
    auto decoded = percent_decode(*name);
    if (!decoded || *decoded == *name || !is_valid_utf8(*decoded)) return name;
    if (decoded->find('/') != std::string::npos)
        return invalid_name(filename, "it holds a \"/\" once percent-decoded");
    if (decoded->find('\0') != std::string::npos)
        return invalid_name(filename, "it holds a NUL byte once percent-decoded");
    if (*decoded == "." || *decoded == "..")
        return invalid_name(filename, "it names a directory once percent-decoded");
    return std::move(decoded).value();
}

CreatedFile::CreatedFile(CreatedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

CreatedFile& CreatedFile::operator=(CreatedFile&& other) noexcept {
    if (this != &other) {
        discard();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

CreatedFile::~CreatedFile() {
    discard();
}

// Whether the path still names the file we created: if someone replaced it in the meantime,
// removing ours must not remove theirs.
bool CreatedFile::path_names_our_file() const noexcept {
    struct stat ours {};
    struct stat at_path {};
    return ::fstat(fd_, &ours) == 0 && ::lstat(path_.c_str(), &at_path) == 0 &&
           ours.st_dev == at_path.st_dev && ours.st_ino == at_path.st_ino;
}

void CreatedFile::discard() noexcept {
    if (fd_ < 0) return;
    if (path_names_our_file()) ::unlink(path_.c_str());
    ::close(std::exchange(fd_, -1));
}

Status CreatedFile::write_all(std::string_view bytes) {
    return write_all_to(fd_, bytes);
}

Status CreatedFile::write_all(std::span<const std::uint8_t> bytes) {
    return write_all(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Status CreatedFile::commit() {
    if (fd_ < 0) return fail(os_error_text(EBADF));
    const bool ours = path_names_our_file();
    // Linux releases the descriptor even when close fails (EINTR included), so it is never
    // retried; the error still means the data may not have reached the disk.
    if (::close(std::exchange(fd_, -1)) != 0) {
        const int error = errno;
        if (ours) ::unlink(path_.c_str());
        return fail(os_error_text(error));
    }
    return {};
}

Result<CreatedFile> create_unique_file(const std::string& dir, const std::string& name) {
    std::string candidate = check_file_or_append(join_path(dir, name));
    for (;;) {
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return CreatedFile(fd, std::move(candidate));
        if (errno == EINTR) continue;
        if (errno != EEXIST) return fail(os_error_text(errno));
        // Taken since we looked, or a dangling link (which the look counts as free): number it
        // ourselves, since looking again would hand back the same dangling name.
        candidate = check_file_or_append(next_numbered_path(candidate));
    }
}

Result<PendingFile> open_pending_file(const std::string& dir, const std::string& name) {
    for (;;) {
        const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) return PendingFile(fd, dir, name);
        if (errno == EINTR) continue;
        // File systems without unnamed files answer EOPNOTSUPP (EISDIR on kernels that predate
        // them); everything else is a real error of the directory.
        if (errno != EOPNOTSUPP && errno != EISDIR) return fail(os_error_text(errno));
        auto named = create_unique_file(dir, name);
        if (!named) return fail(named.error());
        return PendingFile(std::move(named).value());
    }
}

Result<PendingFile> open_unnamed_file(const std::string& dir) {
    for (;;) {
        const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0) return PendingFile(fd, dir, std::string());
        if (errno == EINTR) continue;
        return fail(os_error_text(errno));
    }
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      dir_(std::move(other.dir_)),
      name_(std::move(other.name_)),
      named_(std::move(other.named_)) {
    other.named_.reset();
}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        dir_ = std::move(other.dir_);
        name_ = std::move(other.name_);
        named_ = std::move(other.named_);
        other.named_.reset();
    }
    return *this;
}

PendingFile::~PendingFile() {
    // An unnamed file vanishes with its last descriptor.
    if (fd_ >= 0) ::close(fd_);
}

Status PendingFile::write_all(std::string_view bytes) {
    return named_ ? named_->write_all(bytes) : write_all_to(fd_, bytes);
}

Status PendingFile::write_all(std::span<const std::uint8_t> bytes) {
    return write_all(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Gives the unnamed file the first free name, as create_unique_file would create it: linking
// never replaces what exists, so a name taken meanwhile moves on to the next number.
Status PendingFile::link_unique_name(std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    path = check_file_or_append(join_path(dir_, name_));
    for (;;) {
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return {};
        if (errno == EINTR) continue;
        if (errno != EEXIST) return fail(os_error_text(errno));
        path = check_file_or_append(next_numbered_path(path));
    }
}

Result<std::string> PendingFile::commit() {
    if (named_) {
        std::string path = named_->path();
        if (Status kept = named_->commit(); !kept) return fail(kept.error());
        named_.reset();
        return path;
    }
    if (fd_ < 0) return fail(os_error_text(EBADF));
    std::string path;
    if (Status linked = link_unique_name(path); !linked) return fail(linked.error());
    struct stat ours {};
    ::fstat(fd_, &ours);
    // As with CreatedFile::commit: an error from close means the data may be lost.
    if (::close(std::exchange(fd_, -1)) != 0) {
        const int error = errno;
        struct stat at_path {};
        if (::lstat(path.c_str(), &at_path) == 0 && at_path.st_ino == ours.st_ino &&
            at_path.st_dev == ours.st_dev)
            ::unlink(path.c_str());
        return fail(os_error_text(error));
    }
    return path;
}

Result<std::string> PendingFile::commit_as(std::string name) {
    if (named_) return fail("the file is named already");
    name_ = std::move(name);
    return commit();
}

namespace {

// Reads `fd` from its start in blocks, handing each to `take`.
Status read_blocks(int fd, const std::function<Status(std::string_view)>& take) {
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::vector<char> block(kBlock);
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, block.data(), block.size(), offset);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        if (got == 0) return {};
        if (Status taken = take(std::string_view(block.data(), static_cast<std::size_t>(got)));
            !taken)
            return taken;
        offset += got;
    }
}

}  // namespace

Result<std::vector<std::uint8_t>> PendingFile::read_all() const {
    if (fd_ < 0) return fail(os_error_text(EBADF));
    std::vector<std::uint8_t> bytes;
    struct stat ours {};
    if (::fstat(fd_, &ours) == 0) bytes.reserve(static_cast<std::size_t>(ours.st_size));
    Status read = read_blocks(fd_, [&](std::string_view block) -> Status {
        bytes.insert(bytes.end(), block.begin(), block.end());
        return {};
    });
    if (!read) return fail(read.error());
    return bytes;
}

Status PendingFile::copy_into(PendingFile& target) const {
    if (fd_ < 0) return fail(os_error_text(EBADF));
    return read_blocks(fd_, [&](std::string_view block) { return target.write_all(block); });
}

}  // namespace halvik
