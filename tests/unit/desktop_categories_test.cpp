/*
 * Checks, through one table, how the categories of an app manifest become desktop menu categories:
 * one main category, followed by any finer ones that belong with it.
 */
#include "pack/desktop_categories.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvik::pack {
namespace {

TEST(DesktopCategories, ManifestCategoriesGiveOneMenuSection) {
    using List = std::vector<std::string>;
    struct Case {
        List manifest;
        List desktop;
    };
    // An empty list falls back to Network. For "music", "news" the first sets the main category
    // AudioVideo, so "news", which needs Network, adds nothing; "business", "finance" share
    // Office, so Finance is added. Case and outer spaces are ignored.
    const std::vector<Case> cases{
        {{}, {"Network"}},
        {{"social"}, {"Network"}},
        {{"productivity"}, {"Office"}},
        {{"business", "finance"}, {"Office", "Finance"}},
        {{"music"}, {"AudioVideo", "Audio"}},
        {{"music", "entertainment"}, {"AudioVideo", "Audio", "Video"}},
        {{"news", "magazines"}, {"Network", "News"}},
        {{"games"}, {"Game"}},
        {{"education", "books"}, {"Education", "Literature"}},
        {{"photo"}, {"Graphics", "Photography"}},
        {{"navigation", "weather"}, {"Utility", "Maps"}},
        // Written loosely.
        {{" Productivity "}, {"Office"}},
        // Only the first main category: a second would list the application twice.
        {{"social", "music"}, {"Network"}},
        {{"music", "news"}, {"AudioVideo", "Audio"}},
        // Categories no menu section fits are passed over.
        {{"lifestyle", "shopping", "games"}, {"Game"}},
        {{"lifestyle", "webbrowser"}, {"Network"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(desktop_categories(c.manifest), c.desktop) << testing::PrintToString(c.manifest);
    }
}

}  // namespace
}  // namespace halvik::pack
