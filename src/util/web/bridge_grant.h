// Which remote pages may use the page bridge: read from the shell settings, consulted by the
// bridge's access decision.
#pragma once

#include <string>
#include <vector>

namespace halvik {

// Remote pages whose host is exactly `domain`, shown in one of `windows`, may use the page bridge.
struct RemoteBridgeGrant {
    std::string domain;
    std::vector<std::string> windows;
    bool page_api = false;              // the application's own commands and the shell's page API
    std::vector<std::string> services;  // service commands ("plugin:NAME|…") the grant allows

    bool operator==(const RemoteBridgeGrant&) const = default;
};

}  // namespace halvik
