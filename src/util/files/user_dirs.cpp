/*
 * Finds the home and configuration directories from the environment, with the user database as
 * fallback for the home directory. The find_ functions do the work and carry a failure text; their
 * counterparts returning an optional pass through value_of, which drops that text. The lookup
 * function is handed down through each step, so a configuration directory derived from the home
 * directory sees the same environment.
 */
#include "util/files/user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace halvik {

namespace {

Result<std::string> home_from_user_database() {
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no size; 4096 is then only a first guess, doubled
    // below for as long as the entry does not fit.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    while ((error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    const std::string user = "user id " + std::to_string(getuid());
    if (error != 0) {
        char text[256];
        // This strerror_r returns the text's address, which need not be `text`, so the return
        // value is used.
        return fail("HOME is not set, and the user database cannot be read for " + user + ": " +
                    ::strerror_r(error, text, sizeof text));
    }
    // No error and no entry is how getpwuid_r reports an unknown user.
    if (found == nullptr) return fail("HOME is not set, and the user database has no " + user);
    if (found->pw_dir == nullptr || *found->pw_dir == '\0') {
        return fail("HOME is not set, and the user database gives " + user + " no home directory");
    }
    // pw_dir points into `buffer`, so it is copied before the buffer goes away.
    return std::string(found->pw_dir);
}

template <class T>
std::optional<T> value_of(Result<T> result) {
    if (!result) return std::nullopt;
    return std::move(result).value();
}

}  // namespace

const char* process_getenv(const char* name) {
    return std::getenv(name);
}

Result<std::string> find_home_dir(const GetEnv& getenv) {
    const char* home = getenv("HOME");
    if (home != nullptr && *home != '\0') return std::string(home);
    return home_from_user_database();
}

std::optional<std::string> home_dir() {
    return home_dir(process_getenv);
}

std::optional<std::string> home_dir(const GetEnv& getenv) {
    return value_of(find_home_dir(getenv));
}

Result<std::string> find_user_config_dir(const GetEnv& getenv) {
    const char* config_home = getenv("XDG_CONFIG_HOME");
    if (config_home != nullptr && config_home[0] == '/') return std::string(config_home);
    Result<std::string> home = find_home_dir(getenv);
    if (!home) return home;
    return join_path(*home, ".config");
}

std::optional<std::string> user_config_dir() {
    return user_config_dir(process_getenv);
}

std::optional<std::string> user_config_dir(const GetEnv& getenv) {
    return value_of(find_user_config_dir(getenv));
}

// An empty directory adds no slash, so "" and "x" give the relative "x", while "/" and "x" give
// "/x".
std::string join_path(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

}  // namespace halvik
