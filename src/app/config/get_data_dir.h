// The per-user data directory, named by the product name inside the configuration directory.
#pragma once

#include <string>

#include "app/config/shell_settings.h"

namespace halvik {

// Makes sure the data directory exists and returns its path. Consumes the settings (only the
// product name is used). A configuration directory that does not exist yet is created first
// (mode 0700), its parents are not. Ends the program with "Failed to get data dirname: <why>"
// when there is no configuration directory, and with "Can't create dir <path>: <system error>"
// when a directory cannot be created.
std::string get_data_dir(ShellSettings settings);

}  // namespace halvik
