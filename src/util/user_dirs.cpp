/*
 * Finds the user's home and configuration directories, asking the environment first. The overloads
 * without an argument pass in the process environment; the others take the lookup as a parameter
 * and hold the logic. The user database is read only when HOME is unset or empty.
 */
#include "util/user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace halvik {

namespace {

const char* process_getenv(const char* name) {
    return std::getenv(name);
}

std::optional<std::string> home_from_user_database() {
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    // ERANGE means the entry did not fit, so the buffer doubles until it does or another result
    // ends the loop.
    while ((error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (error != 0 || found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') {
        return std::nullopt;
    }
    // The entry's strings lie in the local buffer, so the path is copied before that goes.
    return std::string(found->pw_dir);
}

}  // namespace

std::optional<std::string> home_dir() {
    return home_dir(process_getenv);
}

std::optional<std::string> home_dir(const GetEnv& getenv) {
    const char* home = getenv("HOME");
    if (home != nullptr && *home != '\0') return std::string(home);
    return home_from_user_database();
}

std::optional<std::string> user_config_dir() {
    return user_config_dir(process_getenv);
}

std::optional<std::string> user_config_dir(const GetEnv& getenv) {
    const char* config_home = getenv("XDG_CONFIG_HOME");
    // A relative or empty value falls through to ".config" under the home directory.
    if (config_home != nullptr && config_home[0] == '/') return std::string(config_home);
    std::optional<std::string> home = home_dir(getenv);
    if (!home) return std::nullopt;
    return join_path(*home, ".config");
}

std::string join_path(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

}  // namespace halvik
