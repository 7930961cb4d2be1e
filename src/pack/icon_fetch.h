// Finding and fetching a site's icon, for the packer only. Every request is bounded in time and
// size, and the whole search has a deadline: a packer that hangs on a silent host is worse than
// a letter icon.
#pragma once

#include <chrono>
#include <string>

#include "util/result.h"
#include "util/url.h"

namespace halvik::pack {

// The whole search, first request to last image: a site that answers at all gives its icon well
// within it, and one that lists many icons on a silent host cannot hold the packer longer.
inline constexpr std::chrono::seconds kIconSearchTime{20};

struct SiteIcon {
    enum class Outcome {
        Found,        // `url` and `bytes` are the icon
        Unreachable,  // the page itself did not answer: `reason` says why
        NoneFound,    // the page answered, but no icon it names could be used: `reason` says why
        OutOfTime,    // the page answered, but its icons did not arrive within the search time
    };
    Outcome outcome = Outcome::NoneFound;
    std::string url;  // the icon's address when found, else the page's
    std::string bytes;
    std::string reason;
};

// Looks at the page of `site` (over https only for an https site; over http and https for an
// http one): the icons of its manifest, then its apple-touch-icon, then its icon links and
// /favicon.ico. `usable` says whether fetched bytes are an image the packer can use, and why not.
SiteIcon find_site_icon(const Url& site, const std::string& user_agent,
                        Status (*usable)(const std::string& bytes));

}  // namespace halvik::pack
