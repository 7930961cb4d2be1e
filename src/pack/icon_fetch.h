// Finding a site's icon in the texts it served (pack/site_fetch.h) and fetching it, for the
// packer only.
#pragma once

#include <string>

#include "pack/site_fetch.h"
#include "util/result.h"

namespace halvik::pack {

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

// The icons of the site's manifest, then its apple-touch-icon, then its icon links and
// /favicon.ico, fetched with `fetch` while its time lasts. `usable` says whether fetched bytes
// are an image the packer can use, and why not.
SiteIcon find_site_icon(const SiteTexts& site, const SiteFetch& fetch,
                        Status (*usable)(const std::string& bytes));

}  // namespace halvik::pack
