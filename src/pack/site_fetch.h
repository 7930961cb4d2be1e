// What the packer fetches from a site: the page and its web app manifest once, for both the
// application's name and its icon, then icons. Every request is bounded in time and size, and
// the whole search has a deadline: a packer that hangs on a silent host is worse than a letter
// icon and the domain's name.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "pack/icon_links.h"
#include "util/result.h"
#include "util/web/url.h"

namespace halvik::pack {

// The whole search, first request to last image: a site that answers at all gives its icon well
// within it, and one that lists many icons on a silent host cannot hold the packer longer.
inline constexpr std::chrono::seconds kSiteSearchTime{20};

struct FetchedText {
    std::string final_url;  // after redirects
    std::string body;
};

// The requests of one search: over https only for an https site, over http and https for an
// http one; each follows redirects itself, through the one URL parser, within the deadline.
class SiteFetch {
  public:
    SiteFetch(const Url& site, std::string user_agent);

    IconSchemes schemes() const { return schemes_; }
    // Whether the search's time is up.
    bool spent() const;
    Result<FetchedText> get(const std::string& url) const;

  private:
    IconSchemes schemes_;
    std::chrono::steady_clock::time_point deadline_;
    std::string user_agent_;
};

// The site's page and the manifest it links, fetched once.
struct SiteTexts {
    std::string page_url;  // as asked for
    // Why the page could not be had; empty when it was.
    std::string unreachable;
    std::string page;
    Url page_base;  // where the page answered from, after redirects
    PageIcons links;
    std::optional<std::string> manifest;  // the manifest's text, when it linked one that came
    Url manifest_base;
};

SiteTexts read_site(const Url& site, const SiteFetch& fetch);

}  // namespace halvik::pack
