// Creating a download's file in the Downloads directory: the name taken from the page, a name
// no other file (or other download) has, and no leftovers when the download fails.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.h"

namespace halvik {

// The operating system's text for an error number, in the form downloads report it:
// "Permission denied (os error 13)".
std::string os_error_text(int error_number);

// The last '/'-separated component of a name a page asked to save under, so a download always
// lands directly in the Downloads directory ("../x.zip" and "/tmp/x.zip" give "x.zip"). Fails
// when that component is empty ("", "dir/"), "." or "..", or holds a NUL byte.
Result<std::string> safe_file_name(std::string_view filename);

// The name to save a download of `url` under when the page asked for `filename`. A name that is
// the URL's last path segment, as pages take it from a link, is percent-decoded as UTF-8 so the
// file is named as people wrote it ("My%20Report.pdf" gives "My Report.pdf"); one that does not
// decode (a "%" without two hex digits, bytes that are not UTF-8) is kept as it is, and so is a
// name the page chose itself. Fails as safe_file_name does, and when the decoded name is no name
// of its own in one directory (it holds "/" or NUL, or is "." or "..").
Result<std::string> safe_file_name_for_url(std::string_view filename, std::string_view url);

// The last segment of `url`'s path as the address carries it, percent-encoded ("" for ".../");
// nullopt when `url` is no absolute URL with a path of segments.
std::optional<std::string> last_path_segment(std::string_view url);

// A new file that belongs to one download. Unless commit() succeeds, the destructor removes it,
// so a download that fails half-way leaves nothing behind.
class CreatedFile {
  public:
    CreatedFile(CreatedFile&& other) noexcept;
    CreatedFile& operator=(CreatedFile&& other) noexcept;
    CreatedFile(const CreatedFile&) = delete;
    CreatedFile& operator=(const CreatedFile&) = delete;
    ~CreatedFile();

    const std::string& path() const { return path_; }

    // Writes every byte, resuming after interruptions and short writes. Failure text as
    // os_error_text.
    Status write_all(std::string_view bytes);
    Status write_all(std::span<const std::uint8_t> bytes);

    // Closes the file and keeps it. When closing reports an error the written data may be lost,
    // so the file is removed and the error returned. Nothing else may be called afterwards but
    // path() and the destructor.
    Status commit();

  private:
    friend Result<CreatedFile> create_unique_file(const std::string& dir, const std::string& name);
    CreatedFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    bool path_names_our_file() const noexcept;
    void discard() noexcept;

    int fd_ = -1;
    std::string path_;
};

// Creates dir/name exclusively, or when something is there the first free numbered name that
// check_file_or_append offers (report.pdf -> report-1.pdf ...). A name another download or
// program takes between the look and the creation is skipped for the next number, so nothing
// that exists is ever opened, truncated or overwritten, and two downloads never share a file.
// The file is new and empty, with mode 0666 reduced by the umask.
Result<CreatedFile> create_unique_file(const std::string& dir, const std::string& name);

// A download's file while its bytes arrive: an unnamed file in the destination directory that
// gets its name only once every byte is written, so the Downloads directory never shows a partial
// file, and a download cut short by a failure, a full disk or a killed process leaves nothing.
// The name is chosen when the file is named, as create_unique_file chooses it. Where the file
// system has no unnamed files, the file is named at once and removed again on failure.
class PendingFile {
  public:
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&& other) noexcept;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    // As CreatedFile::write_all.
    Status write_all(std::string_view bytes);
    Status write_all(std::span<const std::uint8_t> bytes);

    // Names the file and closes it; the path it was given. On failure nothing is left. Nothing
    // else may be called afterwards but the destructor.
    Result<std::string> commit();
    // As commit(), under `name` instead of the one given when the file was opened.
    Result<std::string> commit_as(std::string name);

    // The directory the file will be named in.
    const std::string& directory() const { return dir_; }
    // Every byte written so far, read back; only for a file from open_unnamed_file.
    Result<std::vector<std::uint8_t>> read_all() const;
    // Writes every byte written so far into `target`; only for a file from open_unnamed_file.
    Status copy_into(PendingFile& target) const;

  private:
    friend Result<PendingFile> open_pending_file(const std::string& dir, const std::string& name);
    friend Result<PendingFile> open_unnamed_file(const std::string& dir);
    PendingFile(int fd, std::string dir, std::string name)
        : fd_(fd), dir_(std::move(dir)), name_(std::move(name)) {}
    explicit PendingFile(CreatedFile named) : named_(std::move(named)) {}
    Status link_unique_name(std::string& path);

    int fd_ = -1;  // the unnamed file
    std::string dir_;
    std::string name_;
    std::optional<CreatedFile> named_;  // where there are no unnamed files
};

Result<PendingFile> open_pending_file(const std::string& dir, const std::string& name);

// An unnamed file in `dir` for bytes whose name is not known yet, readable as well; named with
// commit_as. Fails where the file system has no unnamed files.
Result<PendingFile> open_unnamed_file(const std::string& dir);

}  // namespace halvik
