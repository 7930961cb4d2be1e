// Who may use the page bridge: decided from the origin of the calling frame (as the relay in the
// isolated script world reports it, which page scripts cannot forge) and the window it is in.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/web/bridge_grant.h"

namespace halvik {

struct Origin {
    std::string scheme;
    std::string host;  // IPv6 hosts keep their brackets: "[::1]"
    std::optional<unsigned> port;

    // As a page's `self.origin` reads: "https://host[:port]".
    std::string serialized() const;
    bool operator==(const Origin&) const = default;
};

// Parses a serialized origin ("https://host[:port]"). "null" (opaque origins: sandboxed frames,
// data: documents) and anything malformed give nothing.
std::optional<Origin> parse_origin(std::string_view serialized);

// The origin of the document at `url`: its scheme, host and port when it has a host; nothing for
// addresses without one (about:blank, data:) and for anything that is not a URL.
std::optional<Origin> origin_of_url(std::string_view url);

struct BridgeAccess {
    bool page_api = false;      // the shell's page API and the application's own commands
    bool all_services = false;  // every "plugin:NAME|…" command
    std::vector<std::string> services;

    bool any() const { return page_api || all_services || !services.empty(); }
    bool allows_service(std::string_view name) const;
};

// Pages of the packaged assets get everything; remote pages get what the first grant naming their
// host exactly and this window gives, when they arrived over https (or plain http on loopback);
// everything else gets nothing.
BridgeAccess bridge_access(std::string_view serialized_origin, std::string_view window_label,
                           std::string_view asset_scheme,
                           const std::vector<RemoteBridgeGrant>& grants);

}  // namespace halvik
