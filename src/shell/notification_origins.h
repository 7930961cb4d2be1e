// Which pages may show desktop notifications: those the grants give the page API in their window.
// They are allowed up front, since a page may read Notification.permission before it ever asks
// (and without a user's gesture it could not ask): the grants' domains over https, and the start
// pages of the windows where those are granted; a page of any other origin that asks is refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/web/bridge_grant.h"

namespace halvik::shell {

// The serialized origin of the page a window opens at `location`, which is resolved against the
// packaged assets' base address: an absolute address's own, the packaged assets' for a relative
// one. Nothing for an address of no origin (data:, about:blank).
std::optional<std::string> origin_of_location(std::string_view location);

class NotificationOrigins {
  public:
    // `grants` are kept by the caller.
    explicit NotificationOrigins(const std::vector<RemoteBridgeGrant>& grants) : grants_(grants) {}

    // The window labelled `label` opens at `location`: its start page is allowed when it is
    // granted there. Before the window's first page loads.
    void window_opens(std::string_view label, std::string_view location);

    // The origins allowed without asking, for every web process as it starts.
    std::vector<std::string> allowed() const;

    // Whether the page at `page_address` in the window labelled `label` may show notifications
    // when it asks.
    bool may_notify(std::string_view page_address, std::string_view label) const;

  private:
    const std::vector<RemoteBridgeGrant>& grants_;
    std::vector<std::string> start_pages_;
};

}  // namespace halvik::shell
