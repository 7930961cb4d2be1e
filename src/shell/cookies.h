// The web view's cookies, for requests the application makes on a page's behalf.
#pragma once

#include <string>

#include "util/result.h"

namespace halvik::shell {

class App;

// The Cookie header value the web view would send with a top-level GET navigation to `url`
// started by the page at `page` (a link the page's user followed): the cookies its store holds
// for `url` by the browser's rules (domain, path, secure, expiry; HttpOnly ones too, as this is
// not a page's script), SameSite=Strict ones only when the navigation is same-site. Empty when
// none is sent. The header is a credential: callers must never log it.
//
// For worker threads: the store answers on the event loop, and the caller waits for it. On the
// loop thread it fails rather than wait for itself.
Result<std::string> navigation_cookie_header(App& app, const std::string& url,
                                             const std::string& page);

}  // namespace halvik::shell
