#include "util/web/external_open.h"

#include <string>

namespace halvik {

bool may_open_externally(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string scheme;
    for (const char c : url.substr(0, colon)) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter) return false;
        scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    // A web address must name a host; "https:foo" would be resolved by the handler against
    // nothing we checked.
    if (scheme == "http" || scheme == "https") return url.substr(colon + 1).starts_with("//");
    return scheme == "mailto" || scheme == "tel";
}

}  // namespace halvik
