/*
 * Rewrites an identifier character by character, tracking where each dot-separated element begins.
 */
#include "util/desktop/bus_name.h"

namespace halvik {

std::string bus_name_for(std::string_view identifier) {
    std::string name;
    bool element_start = true;
    for (const char c : identifier) {
        if (c == '.') {
            name += c;
            element_start = true;
            continue;
        }
        // Only an element's first character gets the prefix: "a.1-2" becomes "a._1_2".
        if (element_start && c >= '0' && c <= '9') name += '_';
        name += c == '-' ? '_' : c;
        element_start = false;
    }
    return name;
}

}  // namespace halvik
