// Where one page call through the bridge goes, decided from the request header the page-world
// half writes and the origin the isolated world reports for the calling frame. Plain data in,
// plain data out: the same for every backend.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/web/bridge_grant.h"
#include "util/web/origin_access.h"

namespace halvik::shell {

// The header {"id":…,"kind":"…","name":"…"} of a bridge request.
struct RequestHeader {
    std::string id;  // echoed back so the page matches the reply to its call
    std::string kind;
    std::string name;
    bool operator==(const RequestHeader&) const = default;
};

// Nothing when the text is not such an object (the message is then ignored).
std::optional<RequestHeader> parse_request_header(std::string_view text);

struct BridgeRoute {
    enum class Kind {
        Access,      // what the calling frame may use
        Window,      // a window operation of the page API: `name`
        Shell,       // a shell operation of the page API: `name`
        Service,     // command `name` of service `service`
        AppCommand,  // the application's command `name`
        Refused,     // `reason`; the page hears "not allowed: " and the reason
    };
    Kind kind = Kind::Refused;
    std::string name;
    std::string service;
    std::string reason;
    BridgeAccess access;  // what the frame may use, for Access
};

// Pages of the packaged assets (scheme `asset_scheme`) get everything; others what the grants
// give their origin in this window.
BridgeRoute route_request(const RequestHeader& header, std::string_view origin,
                          std::string_view window_label, std::string_view asset_scheme,
                          const std::vector<RemoteBridgeGrant>& grants);

// Whether a frame of `origin` in the window labelled `window_label` may send the bridge more than
// its calls' header lines: their payloads and the byte arrays beside them. A frame that may use
// nothing gets nothing but the access query answered, so its posts are decided before the rest
// of them is read.
bool serves_payloads(std::string_view origin, std::string_view window_label,
                     std::string_view asset_scheme, const std::vector<RemoteBridgeGrant>& grants);

}  // namespace halvik::shell
