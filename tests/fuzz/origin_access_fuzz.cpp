// The page bridge's gate: the origin a frame reports (a page can make it anything its URL can
// be) decides what that frame may call. A reported origin parses or gives nothing; a parsed one
// serializes back to itself; nothing is granted to an origin that does not parse, to a host no
// grant names exactly, or to a remote page fetched in the clear from off this machine.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "util/web/origin_access.h"

namespace {

constexpr std::string_view kAssetScheme = "halvik";

std::string serialize(const halvik::Origin& origin) {
    std::string out = origin.scheme + "://" + origin.host;
    if (origin.port) out += ':' + std::to_string(*origin.port);
    return out;
}

bool is_loopback_host(std::string_view host) {
    if (host == "localhost" || host == "[::1]") return true;
    if (!host.starts_with("127.")) return false;
    int dots = 0;
    for (const char c : host) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return false;
    }
    return dots == 3;
}

const std::vector<halvik::RemoteBridgeGrant> kGrants = {
    {"excalidraw.com", {"vorn"}, true, {}},
    {"127.0.0.1", {"vorn", "second"}, false, {"window-state", "oauth"}},
    {"[::1]", {"vorn"}, true, {"oauth"}},
};

void check_remote_access(std::string_view reported, const halvik::Origin& origin,
                         std::string_view window) {
    const auto access = halvik::bridge_access(reported, window, kAssetScheme, kGrants);
    if (!access.any()) return;
    FUZZ_CHECK(!access.all_services);
    FUZZ_CHECK(origin.scheme == "https" ||
               (origin.scheme == "http" && is_loopback_host(origin.host)));
    bool granted = false;
    for (const auto& grant : kGrants) {
        for (const auto& label : grant.windows)
            granted = granted || (grant.domain == origin.host && label == window);
    }
    FUZZ_CHECK(granted);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view reported = halvik::fuzz::as_text(data, size);
    const auto origin = halvik::parse_origin(reported);
    if (!origin) {
        for (const std::string_view window : {"vorn", "second"})
            FUZZ_CHECK(!halvik::bridge_access(reported, window, kAssetScheme, kGrants).any());
        return 0;
    }

    FUZZ_CHECK(!origin->scheme.empty() && !origin->host.empty());
    FUZZ_CHECK(!origin->port || *origin->port <= 65535);
    const auto again = halvik::parse_origin(serialize(*origin));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->scheme == origin->scheme && again->host == origin->host &&
               again->port == origin->port);

    if (origin->scheme == kAssetScheme) {
        const auto access = halvik::bridge_access(reported, "any", kAssetScheme, {});
        FUZZ_CHECK(access.page_api && access.all_services);
        return 0;
    }
    for (const std::string_view window : {"vorn", "second", "other"})
        check_remote_access(reported, *origin, window);
    return 0;
}
