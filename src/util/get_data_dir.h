// The per-user data directory, named by the product name inside the configuration directory.
#pragma once

#include <string>

#include "app/config/shell_settings.h"

namespace halvik {

// Makes sure the data directory exists and returns its path. Consumes the settings (only the
// product name is used). Ends the program with "Failed to get data dirname" when there is no
// configuration directory, and with "Can't create dir <path>" when it cannot create it.
std::string get_data_dir(ShellSettings settings);

}  // namespace halvik
