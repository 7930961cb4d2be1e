// The cookies the web view would send with a navigation, read from its store for a download
// made outside it (Backend::navigation_cookie_header).
#pragma once

#include "shell/webkit/webkit_compat.h"

#include <functional>
#include <string>

#include "util/result.h"

namespace halvik::shell {

// As Backend::navigation_cookie_header, from `web_context`'s cookie store; `done` runs on the
// loop.
void look_up_navigation_cookies(WebKitWebContext* web_context, const std::string& url,
                                const std::string& page,
                                std::function<void(Result<std::string>)> done);

}  // namespace halvik::shell
