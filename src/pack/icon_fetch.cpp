/*
 * Tries candidate addresses one at a time and returns the first whose bytes the caller's `usable`
 * accepts. find_site_icon builds three lists in order of preference and hands each to
 * first_usable. A single `refusal` text and the time budget of `fetch` run across the lists, and
 * together they shape the answer when nothing was found.
 */
#include "pack/icon_fetch.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "pack/icon_links.h"

namespace halvik::pack {

namespace {

// Tries `urls` in order while time is left; the first refusal's reason goes to `refusal`.
std::optional<SiteIcon> first_usable(const std::vector<std::string>& urls, const SiteFetch& fetch,
                                     Status (*usable)(const std::string& bytes),
                                     std::string& refusal) {
    for (const std::string& url : urls) {
        if (fetch.spent()) break;
        auto response = fetch.get(url);
        // A failed fetch becomes a failed Status, so both kinds of refusal share one path and the
        // body is touched only when there is one.
        Status image = response ? usable(response->body) : Status(fail(response.error()));
        if (image) {
            return SiteIcon{SiteIcon::Outcome::Found, url, std::move(response->body), {}};
        }
        if (refusal.empty()) refusal = url + ": " + image.error();
    }
    return std::nullopt;
}

}  // namespace

SiteIcon find_site_icon(const SiteTexts& site, const SiteFetch& fetch,
                        Status (*usable)(const std::string& bytes)) {
    if (!site.unreachable.empty())
        return {SiteIcon::Outcome::Unreachable, site.page_url, {}, site.unreachable};
    const IconSchemes schemes = fetch.schemes();
    const PageIcons& links = site.links;
    std::vector<std::string> manifest_icons;
    if (site.manifest)
        manifest_icons = icons_of_manifest(*site.manifest, site.manifest_base, schemes);
    // Counted before /favicon.ico is added, so the message below speaks only of icons the site
    // itself named.
    const std::size_t named = manifest_icons.size() + links.touch_icons.size() + links.icons.size();
    std::vector<std::string> icons = links.icons;
    if (auto favicon = resolve_icon_url(site.page_base, "/favicon.ico", schemes)) {
        // A page that links to its own /favicon.ico keeps it at the rank its size earned, and it
        // is not fetched twice.
        if (std::find(icons.begin(), icons.end(), *favicon) == icons.end()) {
            icons.push_back(*favicon);
        }
    }
    std::string refusal;
    const std::vector<std::string>* in_order[] = {&manifest_icons, &links.touch_icons, &icons};
    for (const auto* urls : in_order) {
        if (auto icon = first_usable(*urls, fetch, usable, refusal)) {
            return std::move(*icon);
        }
    }
    const std::string& page_url = site.page_url;
    if (fetch.spent()) {
        // `refusal` is still empty when the time ran out before a single address had been refused.
        return {SiteIcon::Outcome::OutOfTime,
                page_url,
                {},
                refusal.empty() ? std::string("none arrived") : refusal};
    }
    // With nothing named, /favicon.ico was the only address to try, so the refusal quoted here is
    // about that one.
    std::string reason = named == 0 ? "it names no icon (" + refusal + ")"
                         : named == 1
                             ? "the icon it names could not be used (" + refusal + ")"
                             : "none of the " + std::to_string(named) +
                                   " icons it names could be used (the first: " + refusal + ")";
    return {SiteIcon::Outcome::NoneFound, page_url, {}, std::move(reason)};
}

}  // namespace halvik::pack
