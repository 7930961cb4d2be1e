#include "util/files/check_file_or_append.h"

#include <sys/stat.h>

#include <cstdint>
#include <optional>

namespace halvik {

namespace {

bool something_exists_at(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// Digits only, an optional leading '+', leading zeros allowed, at most 4294967295: the forms a
// counter written by a previous download (or by hand) may take.
std::optional<std::uint32_t> parse_counter(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

struct NameParts {
    std::string_view stem;
    std::optional<std::string_view> extension;  // empty but present for "file."
};

// Only the last extension is split off, and leading dots start a hidden name rather than an
// extension: ".", ".." and their numbered forms ("..-1") are names of their own, not a stem and an
// extension.
NameParts split_name(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot < name.find_first_not_of('.'))
        return {name, std::nullopt};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

std::string next_numbered_path(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view parent = path.substr(0, name_start);  // keeps its slash
    const NameParts parts = split_name(path.substr(name_start));

    // After the first renaming every stem ends in a counter this parses, so a stem without one
    // only ever meets a counter that starts at 0.
    std::string_view base = parts.stem;
    std::uint32_t counter = 1;
    if (const std::size_t hyphen = parts.stem.rfind('-'); hyphen != std::string_view::npos) {
        if (const auto number = parse_counter(parts.stem.substr(hyphen + 1))) {
            base = parts.stem.substr(0, hyphen);
            counter = *number + 1;  // 32-bit: 4294967295 wraps to 0
        }
    }

    std::string next(parent);
    next += base;
    next += '-';
    next += std::to_string(counter);
    if (parts.extension) {
        next += '.';
        next += *parts.extension;
    }
    return next;
}

std::string check_file_or_append(std::string path) {
    while (something_exists_at(path)) path = next_numbered_path(path);
    return path;
}

}  // namespace halvik
