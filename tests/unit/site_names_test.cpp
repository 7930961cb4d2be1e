#include "pack/site_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/pack_options.h"

namespace halvik::pack {
namespace {

TEST(SiteNames, APageNamesItselfInItsHead) {
    struct Case {
        const char* label;
        std::string html;
        PageNames names;
    };
    const std::vector<Case> cases{
        {"all three",
         "<html><head><meta charset=utf-8><title>Slack | Work</title>"
         "<meta name=\"application-name\" content=\"Slack App\">"
         "<meta property=\"og:site_name\" content=\"Slack\"></head><body></body></html>",
         {"Slack App", "Slack", "Slack | Work"}},
        {"upper case, single quotes, unquoted, references",
         "<HEAD><META NAME='Application-Name' CONTENT='Tom &amp; Jerry'>"
         "<Meta Property=og:site_name Content=Board>"
         "<TITLE lang=en>Caf&eacute; &#8211; Board &#x2014; x</TITLE>",
         {"Tom & Jerry", "Board", "Caf&eacute; \xE2\x80\x93 Board \xE2\x80\x94 x"}},
        {"og:site_name given as a name",
         "<meta name=\"og:site_name\" content=\"Site\">",
         {"", "Site", ""}},
        {"the first of each counts",
         "<title>One</title><title>Two</title><meta name=application-name content=A>"
         "<meta name=application-name content=B>",
         {"A", "", "One"}},
        {"comments, scripts and drawings hold no names",
         "<!-- <title>Commented</title> --><script>var t = '<title>Scripted</title>';</script>"
         "<svg><title>Drawn</title></svg><title>Real</title>",
         {"", "", "Real"}},
        {"nothing after the body starts", "<head></head><body><title>Late</title>", {"", "", ""}},
        {"a title without its end", "<title>Open ended", {"", "", "Open ended"}},
        {"a comment without its end", "<!-- <title>Never</title>", {"", "", ""}},
        {"a tag cut short in a quote",
         "<meta name=\"application-name\" content=\"Cut",
         {"Cut", "", ""}},
        {"a title tag cut short in a quote", "<title lang=\"en", {"", "", ""}},
        {"nothing at all", "", {"", "", ""}},
    };
    for (const Case& c : cases) {
        const PageNames names = names_of_page(c.html);
        EXPECT_EQ(names.application_name, c.names.application_name) << c.label;
        EXPECT_EQ(names.site_name, c.names.site_name) << c.label;
        EXPECT_EQ(names.title, c.names.title) << c.label;
    }
}

TEST(SiteNames, AManifestGivesItsNamesAndCategories) {
    struct Case {
        const char* label;
        std::string json;
        ManifestFacts facts;
    };
    const std::vector<Case> cases{
        {"all",
         R"({"name": "Slack Technologies", "short_name": "Slack", "icons": [],
                   "categories": ["productivity", "business"]})",
         {"Slack", "Slack Technologies", {"productivity", "business"}}},
        {"escapes", R"({"short_name": "Caf\u00e9 \"Q\""})", {"Caf\xC3\xA9 \"Q\"", "", {}}},
        {"a byte order mark first", "\xEF\xBB\xBF{\"name\": \"Board\"}", {"", "Board", {}}},
        {"values of other types are passed over",
         R"({"short_name": 7, "name": null, "categories": ["games", 3, "", "news"]})",
         {"", "", {"games", "news"}}},
        {"not JSON", "<html>", {}},
        {"cut short", R"({"short_name": "Sla)", {}},
        {"not an object", R"(["Slack"])", {}},
    };
    for (const Case& c : cases) {
        const ManifestFacts facts = facts_of_manifest(c.json);
        EXPECT_EQ(facts.short_name, c.facts.short_name) << c.label;
        EXPECT_EQ(facts.name, c.facts.name) << c.label;
        EXPECT_EQ(facts.categories, c.facts.categories) << c.label;
    }
}

TEST(SiteNames, TitlesLoseTheirTaglines) {
    struct Case {
        const char* title;
        const char* domain_label;
        const char* name;
    };
    const std::vector<Case> cases{
        {"Excalidraw \xE2\x80\x94 Collaborative whiteboarding made easy", "excalidraw",
         "Excalidraw"},
        {"Slack is your productivity platform | Slack", "slack", "Slack"},
        {"Sign in - Google Accounts", "google", "Google Accounts"},
        {"Figma: The Collaborative Interface Design Tool", "figma", "Figma"},
        {"Discord | Your Place to Talk and Hang Out", "discord", "Discord"},
        {"Spotify \xE2\x80\x93 Web Player", "spotify", "Spotify"},
        {"GitHub \xC2\xB7 Build and ship software", "github", "GitHub"},
        // No part is the domain's: the first, as people read it.
        {"Gmail - Email from Google", "google", "Gmail"},
        {"Home | Trello", "trello", "Trello"},
        {"Home | Board", "other", "Board"},
        {"YouTube Music", "youtube", "YouTube Music"},
        {"Kein-Bindestrich-Trenner", "x", "Kein-Bindestrich-Trenner"},
        {"  Spaced \n\t out  |  tagline ", "x", "Spaced out"},
        {" | Only a tagline", "x", "Only a tagline"},
        {"", "x", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(title_without_tagline(c.title, c.domain_label), c.name) << c.title;
    }
}

TEST(SiteNames, SiteTextsAreCleanedAndBoundedBeforeTheyNameAnApplication) {
    struct Case {
        const char* label;
        std::string text;
        std::optional<std::string> name;
    };
    const std::vector<Case> cases{
        {"plain", "WhatsApp", "WhatsApp"},
        {"white space of every kind", "\t Board \xC2\xA0\n One ", "Board One"},
        {"control characters", "Bo\x1b[31mard\x07", "Bo[31mard"},
        {"a bidirectional override", "Board\xE2\x80\xAE evil", "Board evil"},
        {"a slash", "AC/DC", "AC-DC"},
        {"right-to-left letters stay", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
         "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
        {"long: cut at a character", std::string(254, 'a') + "\xC3\xA9" + "b",
         std::string(254, 'a')},
        {"generic words name no site", "Web", std::nullopt},
        {"generic in any case", "APP", std::nullopt},
        {"dots", "..", std::nullopt},
        {"nothing left", "\x1b\x07", std::nullopt},
        {"empty", "", std::nullopt},
        {"bytes that are not UTF-8", "Caf\xE9", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto name = usable_name(c.text);
        EXPECT_EQ(name, c.name) << c.label;
        if (name) {
            EXPECT_TRUE(check_name(*name)) << c.label;
        }
    }
}

TEST(SiteNames, TheFirstUsableNameTheSiteGivesIsTaken) {
    const ChosenName domain{"Slack", NameSource::Domain};
    struct Case {
        const char* label;
        ManifestFacts manifest;
        PageNames page;
        ChosenName chosen;
    };
    const std::vector<Case> cases{
        {"the manifest's short name",
         {"Slack", "Slack Technologies", {}},
         {"Slack App", "Slack Site", "Slack | Work"},
         {"Slack", NameSource::ManifestShortName}},
        {"only a name in the manifest",
         {"", "Slack Technologies", {}},
         {"A", "S", "T"},
         {"Slack Technologies", NameSource::ManifestName}},
        {"a generic short name is passed over",
         {"App", "Slack Web", {}},
         {},
         {"Slack Web", NameSource::ManifestName}},
        {"the page's application-name",
         {},
         {"Slack App", "Slack Site", "T"},
         {"Slack App", NameSource::ApplicationName}},
        {"og:site_name", {}, {"", "Slack Site", "T"}, {"Slack Site", NameSource::SiteName}},
        {"the title without its tagline",
         {},
         {"", "", "Log in | Slack"},
         {"Slack", NameSource::Title}},
        {"nothing usable", {"\x1b", "", {}}, {"", "", "  "}, domain},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choose_site_name(c.manifest, c.page, "slack", domain), c.chosen) << c.label;
    }
}

}  // namespace
}  // namespace halvik::pack
