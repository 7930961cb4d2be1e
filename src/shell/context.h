// What the shell is started with, fixed when the program is built.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "util/files/asset_source.h"
#include "util/web/bridge_grant.h"

namespace halvik::shell {

struct ShellContext {
    std::string product_name;
    std::string version;
    std::string bundle_identifier;
    std::optional<std::string> content_security_policy;
    std::vector<RemoteBridgeGrant> remote_bridge_grants;
    std::string tray_icon_png;  // encoded PNG bytes; empty: no icon
    AssetSource assets = AssetSource::none();
};

// The scheme and base address under which packaged assets are served. Window locations are
// resolved against the base, so a relative location opens a packaged page.
inline constexpr const char* kAssetScheme = "halvik";
inline constexpr const char* kAssetBaseUrl = "halvik://localhost/";

}  // namespace halvik::shell
