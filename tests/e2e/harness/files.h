// What a test finds in a directory it handed to the application (the Downloads folder): every
// entry by name with its bytes, and a readable account of how it differs from what was expected.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace halvik::e2e {

// Entry name -> bytes. Entries that are not regular files (directories, links) are listed with
// a marker instead of bytes, so they can never pass for an expected file.
using FileContents = std::map<std::string, std::string>;

// The entries directly inside `dir` (empty when it does not exist).
FileContents files_in(const std::filesystem::path& dir);

// "" when `actual` equals `expected`; otherwise one line per missing, unexpected or differing
// entry, with sizes and the first differing offset rather than the bytes themselves.
std::string file_differences(const FileContents& actual, const FileContents& expected);

}  // namespace halvik::e2e
