/*
 * Decides which origins may show notifications, with bridge_access saying whether the grants give
 * an origin the page API. window_opens keeps the start pages that pass for their window's label,
 * allowed merges them with the grants' domains, and may_notify judges a page from its current
 * address and label. A start page is missing from the list until window_opens has run for it.
 */
#include "shell/notification_origins.h"

#include <algorithm>

#include "shell/context.h"
#include "util/web/origin_access.h"

namespace halvik::shell {

namespace {

// RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
bool has_scheme(std::string_view address) {
    const auto colon = address.find(':');
    // This also ends the empty string, so address[0] below is in range.
    if (colon == std::string_view::npos || colon == 0) return false;
    const auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!is_alpha(address[0])) return false;
    // "docs/a:b" has a colon, but the slash before it fails here, so it counts as relative.
    return std::all_of(
        address.begin() + 1, address.begin() + static_cast<std::ptrdiff_t>(colon), [&](char c) {
            return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        });
}

void add_once(std::vector<std::string>& origins, std::string origin) {
    if (std::find(origins.begin(), origins.end(), origin) == origins.end())
        origins.push_back(std::move(origin));
}

}  // namespace

std::optional<std::string> origin_of_location(std::string_view location) {
    std::optional<Origin> origin;
    // A relative location keeps the base address's origin whatever its path, so the path is not
    // resolved.
    if (has_scheme(location))
        origin = origin_of_url(location);
    else if (location.starts_with("//"))  // another host under the assets' scheme
        origin = origin_of_url(std::string(kAssetScheme) + ":" + std::string(location));
    else
        origin = origin_of_url(kAssetBaseUrl);
    if (!origin) return std::nullopt;
    return origin->serialized();
}

void NotificationOrigins::window_opens(std::string_view label, std::string_view location) {
    auto origin = origin_of_location(location);
    if (!origin || !bridge_access(*origin, label, kAssetScheme, grants_).page_api) return;
    add_once(start_pages_, std::move(origin).value());
}

std::vector<std::string> NotificationOrigins::allowed() const {
    std::vector<std::string> origins;
    for (const auto& grant : grants_) add_once(origins, "https://" + grant.domain);
    for (const auto& origin : start_pages_) add_once(origins, origin);
    return origins;
}

bool NotificationOrigins::may_notify(std::string_view page_address, std::string_view label) const {
    const auto origin = origin_of_url(page_address);
    return origin && bridge_access(origin->serialized(), label, kAssetScheme, grants_).page_api;
}

}  // namespace halvik::shell
