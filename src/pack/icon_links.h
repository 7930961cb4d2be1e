// Where a site keeps its icon, read from the texts it serves: the icons of its web app manifest,
// its apple-touch-icon links and its icon links, largest first, ending with /favicon.ico. Only
// addresses the packer may fetch are kept: https ones, and http ones too for a site packed from
// an http address (an https site's icons are never fetched in the clear).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/web/url.h"

namespace halvik::pack {

// The schemes icons may be fetched over, from the scheme of the address being packed.
enum class IconSchemes { HttpsOnly, HttpAndHttps };
IconSchemes icon_schemes_for(const Url& site);

// `reference` (an href as written in a page) resolved against `base`, if it names an address of
// one of `schemes`.
std::optional<std::string> resolve_icon_url(const Url& base, std::string_view reference,
                                            IconSchemes schemes);

struct PageIcons {
    std::optional<std::string> manifest;   // the first <link rel="manifest">
    std::vector<std::string> touch_icons;  // rel="apple-touch-icon(-precomposed)", largest first
    std::vector<std::string> icons;        // rel="icon" / "shortcut icon", largest first
};

// The <link> elements of an HTML page at `page`.
PageIcons icons_of_page(std::string_view html, const Url& page, IconSchemes schemes);

// The "icons" of a web app manifest at `manifest`, largest first; monochrome-only icons last.
// A text that is not a manifest gives none.
std::vector<std::string> icons_of_manifest(std::string_view json, const Url& manifest,
                                           IconSchemes schemes);

// The largest edge named by a "sizes" value ("16x16 512x512" gives 512); 0 for "any" or none.
int largest_size(std::string_view sizes);

}  // namespace halvik::pack
