// The user's Downloads directory, as the desktop's xdg-user-dirs settings name it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/files/user_dirs.h"

namespace halvik {

// The directory named by the last usable XDG_DOWNLOAD_DIR line of a user-dirs.dirs text, or
// home/Downloads when there is none or it names the home directory itself (xdg-user-dirs'
// way of turning a folder off). A usable line is `XDG_DOWNLOAD_DIR="$HOME/…"` or
// `XDG_DOWNLOAD_DIR="/…"`, with blanks allowed around '=' and backslash escapes inside the
// quotes; '#' starts a comment line. Trailing slashes are dropped. Reads nothing from disk.
std::string downloads_dir_from_user_dirs(std::string_view user_dirs_text, std::string_view home);

// Reads user-dirs.dirs from the user configuration directory (a missing file counts as empty),
// applies the rule above and creates the directory with its parents when it is missing, as a
// desktop user expects of a folder the settings name. nullopt when the home directory is
// unknown or the directory cannot be created.
std::optional<std::string> downloads_dir();
std::optional<std::string> downloads_dir(const GetEnv& getenv);

}  // namespace halvik
