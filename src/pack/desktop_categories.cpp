#include "pack/desktop_categories.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "pack/html_text.h"

namespace halvik::pack {

namespace {

// The manifest categories of the W3C's list that have a menu section, and a few names sites use
// beside them. Main categories first in each, as the format wants an additional category's main
// one beside it.
struct Mapping {
    std::string_view manifest;
    std::vector<std::string_view> desktop;
};

const std::vector<Mapping>& mappings() {
    static const std::vector<Mapping> kMappings{
        {"books", {"Education", "Literature"}},
        {"business", {"Office"}},
        {"development", {"Development"}},
        {"developer tools", {"Development"}},
        {"education", {"Education"}},
        {"entertainment", {"AudioVideo", "Video"}},
        {"finance", {"Office", "Finance"}},
        {"games", {"Game"}},
        {"graphics", {"Graphics"}},
        {"design", {"Graphics"}},
        {"kids", {"Education"}},
        {"magazines", {"Network", "News"}},
        {"music", {"AudioVideo", "Audio"}},
        {"navigation", {"Utility", "Maps"}},
        {"news", {"Network", "News"}},
        {"photo", {"Graphics", "Photography"}},
        {"productivity", {"Office"}},
        {"social", {"Network"}},
        {"utilities", {"Utility"}},
        {"video", {"AudioVideo", "Video"}},
        {"weather", {"Utility"}},
    };
    return kMappings;
}

std::string trimmed_lowercase(std::string_view text) {
    while (!text.empty() && is_html_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_html_space(text.back())) text.remove_suffix(1);
    return ascii_lowercase(text);
}

}  // namespace

std::vector<std::string> desktop_categories(const std::vector<std::string>& manifest_categories) {
    std::vector<std::string> categories;
    for (const std::string& given : manifest_categories) {
        const std::string category = trimmed_lowercase(given);
        const auto& table = mappings();
        const auto found = std::find_if(table.begin(), table.end(),
                                        [&](const Mapping& m) { return m.manifest == category; });
        if (found == table.end()) continue;
        // One main category: more would list the application in several menu sections. Later
        // categories add only what belongs under the first one's.
        if (!categories.empty() && categories.front() != found->desktop.front()) continue;
        for (const std::string_view desktop : found->desktop) {
            if (std::find(categories.begin(), categories.end(), desktop) == categories.end())
                categories.emplace_back(desktop);
        }
    }
    if (categories.empty()) categories.emplace_back("Network");
    return categories;
}

}  // namespace halvik::pack
