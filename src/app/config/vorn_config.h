// The application document: what the packaged web application is and how its window looks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace halvik {

struct WindowConfig {
    std::string url;
    bool hide_title_bar = false;
    bool fullscreen = false;
    double width = 0;
    double height = 0;
    bool resizable = false;
    std::string url_type;
    bool always_on_top = false;
    bool disabled_web_shortcuts = false;
    std::string activation_shortcut;

    bool operator==(const WindowConfig&) const = default;
};

// One value per operating system; the build reads only the member of the system it runs on
// (see `for_this_system`), but every member must be present in the document.
template <class T>
struct PlatformSpecific {
    T macos{};
    T linux{};
    T windows{};

    bool operator==(const PlatformSpecific&) const = default;

    const T& for_this_system() const {
#if defined(__APPLE__)
        return macos;
#elif defined(_WIN32)
        return windows;
#else
        return linux;
#endif
    }
};

struct VornConfig {
    std::vector<WindowConfig> windows;
    PlatformSpecific<std::string> user_agent;
    PlatformSpecific<bool> system_tray;

    bool operator==(const VornConfig&) const = default;
};

// Reads the application document. Faults are described with their line and column.
Result<VornConfig> read_vorn_config(std::string_view document);

// The compact JSON text of one window entry, exactly as pages receive it in `vornConfig`.
std::string to_compact_json(const WindowConfig& entry);

}  // namespace halvik
