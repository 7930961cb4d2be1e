// Finding and fetching a site's icon over https, for the packer only: every request is bounded
// in time and size, since a packer that hangs on a silent host is worse than a letter icon.
#pragma once

#include <string>
#include <vector>

#include "util/result.h"
#include "util/url.h"

namespace halvik::pack {

struct FetchedIcon {
    std::string url;
    std::string bytes;
};

// Tries the site of `site` over https: the icons of its manifest, then its apple-touch-icon,
// then its icon links and /favicon.ico. `usable` decides whether fetched bytes are an image the
// packer can use. Failure text: why no icon was found ("cannot reach https://host/: ...").
Result<FetchedIcon> fetch_site_icon(const Url& site, const std::string& user_agent,
                                    bool (*usable)(const std::string& bytes));

}  // namespace halvik::pack
