#include "app/window/page_scripts.h"

#include <string_view>

// The embedding step names these after the embedded files.
// NOLINTBEGIN(readability-identifier-naming)
namespace halvik::embedded {
extern const std::string_view toast_js;
extern const std::string_view event_js;
extern const std::string_view style_js;
}  // namespace halvik::embedded
// NOLINTEND(readability-identifier-naming)

namespace halvik {

std::string configuration_line(const WindowConfig& entry) {
    return "window.vornConfig = " + to_compact_json(entry);
}

std::vector<std::string> page_scripts_for(const WindowConfig& entry) {
    return {configuration_line(entry), std::string(embedded::toast_js),
            std::string(embedded::event_js), std::string(embedded::style_js)};
}

}  // namespace halvik
