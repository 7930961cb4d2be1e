/*
 * Turns the origin a frame reports into the set of bridge commands it may use. The text is split
 * into scheme, host and port, then measured in turn against the asset scheme, the trustworthiness
 * rule and the list of grants. A failure at the parsing or trust step, or no matching grant,
 * yields a default BridgeAccess, which allows nothing.
 */
#include "util/web/origin_access.h"

#include <algorithm>
#include <charconv>

#include "util/web/url.h"

namespace halvik {

// Nothing is normalised here: case and a written default port stay as they are, so later
// comparisons are exact.
std::optional<Origin> parse_origin(std::string_view serialized) {
    const auto separator = serialized.find("://");
    if (separator == std::string_view::npos || separator == 0) return std::nullopt;
    Origin origin;
    origin.scheme = std::string(serialized.substr(0, separator));
    std::string_view authority = serialized.substr(separator + 3);
    if (authority.empty() || authority.find_first_of("/?#@\\ ") != std::string_view::npos)
        return std::nullopt;

    std::string_view host = authority;
    std::string_view port;
    if (authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            port = rest.substr(1);
        }
    } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    // A colon left in an unbracketed host means there were several: "a:b:1" splits at the last one
    // into "a:b" and "1", and is refused.
    if (host.empty() || (host.find(':') != std::string_view::npos && host.front() != '['))
        return std::nullopt;
    origin.host = std::string(host);
    // The test for a final ":" brings "host:" in here, where its empty port is refused instead of
    // passing as no port.
    if (!port.empty() || authority.back() == ':') {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (port.empty() || error != std::errc() || end != port.data() + port.size() ||
            value > 65535)
            return std::nullopt;
        origin.port = value;
    }
    return origin;
}

std::string Origin::serialized() const {
    std::string text = scheme + "://" + host;
    if (port) text += ":" + std::to_string(*port);
    return text;
}

std::optional<Origin> origin_of_url(std::string_view url) {
    auto parsed = parse_url(url);
    if (!parsed || !parsed->host || parsed->host->empty()) return std::nullopt;
    Origin origin{parsed->scheme, *parsed->host, std::nullopt};
    if (parsed->port) origin.port = *parsed->port;
    return origin;
}

namespace {

// A page fetched in the clear could have been written by anyone on the network, so the grant
// applies only to origins a browser treats as trustworthy: https, or plain http on loopback.
bool potentially_trustworthy(const Origin& origin) {
    if (origin.scheme == "https") return true;
    if (origin.scheme != "http") return false;
    if (origin.host == "localhost" || origin.host == "[::1]") return true;
    // 127.0.0.0/8, written as the browser serializes it: four decimal parts.
    if (!origin.host.starts_with("127.")) return false;
    int dots = 0;
    for (const char c : origin.host) {
        if (c == '.') {
            ++dots;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    // Digits and dots alone are not enough: "127.1" has one dot and is refused.
    return dots == 3;
}

}  // namespace

bool BridgeAccess::allows_service(std::string_view name) const {
    return all_services || std::find(services.begin(), services.end(), name) != services.end();
}

BridgeAccess bridge_access(std::string_view serialized_origin, std::string_view window_label,
                           std::string_view asset_scheme,
                           const std::vector<RemoteBridgeGrant>& grants) {
    const auto origin = parse_origin(serialized_origin);
    if (!origin) return {};
    // This comes before the trust check, which lets through only https and loopback http.
    if (origin->scheme == asset_scheme) return BridgeAccess{true, true, {}};
    if (!potentially_trustworthy(*origin)) return {};
    for (const auto& grant : grants) {
        // Only the host is compared, so a grant covers whichever port the page came from, but no
        // subdomain.
        if (grant.domain != origin->host) continue;
        if (std::find(grant.windows.begin(), grant.windows.end(), window_label) ==
            grant.windows.end())
            continue;
        // The first match ends the search, and grants are not merged. One that names the host but
        // another window is passed over above.
        return BridgeAccess{grant.page_api, false, grant.services};
    }
    return {};
}

}  // namespace halvik
