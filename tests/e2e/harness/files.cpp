/*
 * Reads and writes whole files as byte strings, and turns a directory into a name-to-bytes map
 * that can be compared with an expected one. The comparison walks the expected map first and the
 * actual one second, so missing and differing entries are reported before unexpected ones.
 */
#include "harness/files.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace halvik::e2e {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNotARegularFile = "<not a regular file>";

}  // namespace

std::optional<std::string> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // An empty file gives an empty string; nullopt means the open failed.
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_bytes(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

FileContents files_in(const fs::path& dir) {
    FileContents files;
    std::error_code error;
    // With the error code passed, a directory that cannot be opened gives an iterator already at
    // its end, and so an empty map.
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        // is_regular_file() follows links, so a link to a regular file needs the second test to
        // end up with the marker.
        files[name] = entry.is_regular_file() && !entry.is_symlink()
                          ? read_bytes(entry.path()).value_or("")
                          : std::string(kNotARegularFile);
    }
    return files;
}

std::string file_differences(const FileContents& actual, const FileContents& expected) {
    std::ostringstream out;
    for (const auto& [name, bytes] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end()) {
            out << "missing: " << name << " (" << bytes.size() << " bytes expected)\n";
        } else if (found->second != bytes) {
            // Stops at the end of the shorter side: with "abc" expected and "abcd" found, the
            // offset is 3.
            const auto [at, ignored] = std::mismatch(bytes.begin(), bytes.end(),
                                                     found->second.begin(), found->second.end());
            out << "differs: " << name << " has " << found->second.size() << " bytes, "
                << bytes.size() << " expected, first difference at offset " << (at - bytes.begin())
                << "\n";
        }
    }
    for (const auto& [name, bytes] : actual) {
        if (!expected.contains(name)) {
            out << "unexpected: " << name << " (" << bytes.size() << " bytes)\n";
        }
    }
    return out.str();
}

}  // namespace halvik::e2e
