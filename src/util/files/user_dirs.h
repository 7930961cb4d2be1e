// The user's home and configuration directories, by the XDG base-directory rules.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace halvik {

// Looks up an environment variable; nullptr when it is not set. Tests pass their own.
using GetEnv = std::function<const char*(const char* name)>;

// $HOME when set and non-empty, else the current user's entry in the user database. The failure
// says why neither gave a directory.
Result<std::string> find_home_dir(const GetEnv& getenv);
std::optional<std::string> home_dir();
std::optional<std::string> home_dir(const GetEnv& getenv);

// $XDG_CONFIG_HOME when it is an absolute path (a relative one is ignored), else
// home_dir()/.config. Fails only when there is no home directory.
Result<std::string> find_user_config_dir(const GetEnv& getenv);
std::optional<std::string> user_config_dir();
std::optional<std::string> user_config_dir(const GetEnv& getenv);

// The process's own environment, as a GetEnv.
const char* process_getenv(const char* name);

// `directory` + "/" + `name`, without doubling a trailing slash of `directory`.
std::string join_path(std::string_view directory, std::string_view name);

}  // namespace halvik
