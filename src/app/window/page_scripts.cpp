#include "app/window/page_scripts.h"

namespace halvik {

std::string configuration_line(const WindowConfig& entry) {
    return "window.vornConfig = " + to_compact_json(entry);
}

std::vector<std::string> page_scripts_for(const WindowConfig& entry) {
    return {configuration_line(entry)};
}

}  // namespace halvik
