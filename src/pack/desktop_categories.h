// The desktop entry's categories from the categories a web app manifest gives: the menu section
// desktops list the application in.
#pragma once

#include <string>
#include <vector>

namespace halvik::pack {

// Registered freedesktop categories for `manifest_categories` ("music" gives AudioVideo and
// Audio, "productivity" Office): one main category, the first the manifest's categories name,
// with the additional categories of those that belong under it, each once. Categories with no
// fitting menu section are passed over; when none is left, Network. Never WebBrowser: a site in
// a window is no browser.
std::vector<std::string> desktop_categories(const std::vector<std::string>& manifest_categories);

}  // namespace halvik::pack
