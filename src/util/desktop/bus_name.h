// The session-bus name an application identifier becomes.
#pragma once

#include <string>
#include <string_view>

namespace halvik {

// D-Bus names allow no element that starts with a digit and no '-', so "com.vorn.7248fa"
// becomes "com.vorn._7248fa" (the convention desktop portals and Flatpak use).
std::string bus_name_for(std::string_view identifier);

}  // namespace halvik
