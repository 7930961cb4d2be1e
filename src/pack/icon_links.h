// Where a site keeps its icon, read from the texts it serves: the icons of its web app manifest,
// its apple-touch-icon links and its icon links, largest first, ending with /favicon.ico. Only
// https addresses are kept: the packer fetches icons over https alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/url.h"

namespace halvik::pack {

// `reference` (an href as written in a page) resolved against `base`, if it names an https
// address.
std::optional<std::string> resolve_https(const Url& base, std::string_view reference);

struct PageIcons {
    std::optional<std::string> manifest;   // the first <link rel="manifest">
    std::vector<std::string> touch_icons;  // rel="apple-touch-icon(-precomposed)", largest first
    std::vector<std::string> icons;        // rel="icon" / "shortcut icon", largest first
};

// The <link> elements of an HTML page at `page`.
PageIcons icons_of_page(std::string_view html, const Url& page);

// The "icons" of a web app manifest at `manifest`, largest first; monochrome-only icons last.
// A text that is not a manifest gives none.
std::vector<std::string> icons_of_manifest(std::string_view json, const Url& manifest);

// The largest edge named by a "sizes" value ("16x16 512x512" gives 512); 0 for "any" or none.
int largest_size(std::string_view sizes);

}  // namespace halvik::pack
