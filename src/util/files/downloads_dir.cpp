#include "util/files/downloads_dir.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "util/files/regular_file.h"

namespace halvik {

namespace {

constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR";

void skip_blanks(std::string_view& text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
}

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The value of one XDG_DOWNLOAD_DIR line, still holding "$HOME", or nullopt when the line is
// something else or not in the form the file uses.
std::optional<std::string> quoted_download_value(std::string_view line) {
    skip_blanks(line);
    if (!line.starts_with(kKey)) return std::nullopt;
    line.remove_prefix(kKey.size());
    skip_blanks(line);
    if (line.empty() || line.front() != '=') return std::nullopt;
    line.remove_prefix(1);
    skip_blanks(line);
    if (line.empty() || line.front() != '"') return std::nullopt;
    line.remove_prefix(1);

    std::string value;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') return value;  // anything after the closing quote is ignored
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        value += line[i];
    }
    return std::nullopt;  // no closing quote
}

// "$HOME" alone or followed by '/' is the home directory; any other value must be absolute.
std::optional<std::string> resolve(std::string_view value, std::string_view home) {
    constexpr std::string_view kHome = "$HOME";
    if (value.starts_with(kHome)) {
        std::string_view rest = value.substr(kHome.size());
        if (rest.empty()) return std::string(home);
        if (rest.front() != '/') return std::nullopt;
        while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
        return rest.empty() ? std::string(home) : join_path(home, rest);
    }
    if (value.starts_with('/')) return std::string(value);
    return std::nullopt;
}

bool is_directory(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// mkdir -p: every missing level, each reduced by the umask like any new folder. A level that
// exists may still refuse mkdir with something other than EEXIST (a read-only mount, a parent
// we may not write), so only a level that is not a directory afterwards counts as a failure.
bool make_directories(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string level = path.substr(0, slash);
        if (::mkdir(level.c_str(), 0755) != 0 && errno != EEXIST && !is_directory(level)) {
            return false;
        }
        if (slash == std::string::npos) break;
    }
    return is_directory(path);
}

// The file is a few lines long; whatever else stands in its place (a FIFO that would block, a
// device without end) reads as no file.
std::string read_user_dirs(const std::string& path) {
    constexpr std::size_t kLimit = std::size_t{64} * 1024;
    auto text = read_regular_file(path, kLimit);
    return text ? std::move(text).value() : std::string();
}

}  // namespace

std::string downloads_dir_from_user_dirs(std::string_view user_dirs_text, std::string_view home) {
    std::optional<std::string> configured;
    while (!user_dirs_text.empty()) {
        const std::size_t end = user_dirs_text.find('\n');
        std::string_view line = user_dirs_text.substr(0, end);
        user_dirs_text.remove_prefix(end == std::string_view::npos ? user_dirs_text.size()
                                                                   : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (const auto value = quoted_download_value(line)) {
            if (auto path = resolve(*value, home)) configured = std::move(path);
        }
    }
    const std::string home_path = without_trailing_slashes(std::string(home));
    if (configured) {
        std::string path = without_trailing_slashes(std::move(*configured));
        if (path != home_path) return path;
    }
    return join_path(home_path, "Downloads");
}

std::optional<std::string> downloads_dir() {
    return downloads_dir([](const char* name) { return std::getenv(name); });
}

std::optional<std::string> downloads_dir(const GetEnv& getenv) {
    const std::optional<std::string> home = home_dir(getenv);
    if (!home) return std::nullopt;
    std::string user_dirs_text;
    if (const std::optional<std::string> config = user_config_dir(getenv)) {
        user_dirs_text = read_user_dirs(join_path(*config, "user-dirs.dirs"));
    }
    std::string path = downloads_dir_from_user_dirs(user_dirs_text, *home);
    if (!make_directories(path)) return std::nullopt;
    return path;
}

}  // namespace halvik
