// Files a test reads and writes, and what it finds in a directory it handed to the application
// (the Downloads folder): every entry by name with its bytes, and a readable account of how it
// differs from what was expected.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace halvik::e2e {

// Entry name -> bytes. Entries that are not regular files (directories, links) are listed with
// a marker instead of bytes, so they can never pass for an expected file.
using FileContents = std::map<std::string, std::string>;

// The file's bytes, or nothing when it cannot be read (it does not exist).
std::optional<std::string> read_bytes(const std::filesystem::path& path);
// Creates the file's directory when missing, and replaces what the file held.
void write_bytes(const std::filesystem::path& path, std::string_view bytes);

// The entries directly inside `dir` (empty when it does not exist).
FileContents files_in(const std::filesystem::path& dir);

// "" when `actual` equals `expected`; otherwise one line per missing, unexpected or differing
// entry, with sizes and the first differing offset rather than the bytes themselves.
std::string file_differences(const FileContents& actual, const FileContents& expected);

}  // namespace halvik::e2e
