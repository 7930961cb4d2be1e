// The scripts every page and frame of the main window runs before its own.
#pragma once

#include <string>
#include <vector>

#include "app/config/vorn_config.h"

namespace halvik {

// "window.vornConfig = " and the entry's compact JSON, with nothing after it.
std::string configuration_line(const WindowConfig& entry);

// In order: the configuration line, then the packaged page scripts.
std::vector<std::string> page_scripts_for(const WindowConfig& entry);

}  // namespace halvik
