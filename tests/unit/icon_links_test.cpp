/*
 * Checks how icon addresses are gathered from a web page and its manifest. A page's URL decides
 * which schemes are acceptable, and that choice is passed along with the base URL into every
 * lookup. References found in link tags or in manifest JSON are resolved against that base,
 * dropped when their scheme is not accepted, and ordered by their declared size. Unusable input
 * yields empty results here, not errors, so the expectations compare whole lists and their order.
 */
#include "pack/icon_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvik::pack {
namespace {

// A text that does not parse marks the test as failed but lets it go on with an empty Url, so the
// optional is never dereferenced while empty.
Url url(const char* text) {
    auto parsed = parse_url(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : Url{};
}

TEST(IconLinks, ReferencesResolveToHttpsAddressesOnly) {
    // The last path segment, index.html, is replaced during resolution: icon.png becomes
    // /app/icon.png, and ../icon.png climbs one level to /icon.png.
    const Url base = url("https://example.com/app/index.html");
    constexpr IconSchemes kHttps = IconSchemes::HttpsOnly;
    struct Case {
        const char* reference;
        std::optional<std::string> resolved;
    };
    // A reference without a scheme takes the base's, so //cdn.example.net becomes https, and white
    // space around a reference is trimmed. An empty reference yields nothing, although ordinary
    // URL resolution would give back the page itself.
    const std::vector<Case> cases{
        {"icon.png", "https://example.com/app/icon.png"},
        {"../icon.png", "https://example.com/icon.png"},
        {"/static/icon.png?v=2", "https://example.com/static/icon.png?v=2"},
        {"//cdn.example.net/i.png", "https://cdn.example.net/i.png"},
        {"https://other.example/i.png", "https://other.example/i.png"},
        {"  icon.png \n", "https://example.com/app/icon.png"},
        {"http://example.com/i.png", std::nullopt},
        {"data:image/png;base64,AAAA", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve_icon_url(base, c.reference, kHttps), c.resolved) << c.reference;
    }
    // A base with no path still needs a slash between host and file name.
    EXPECT_EQ(resolve_icon_url(url("https://example.com"), "i.png", kHttps),
              "https://example.com/i.png");
}

TEST(IconLinks, AnHttpSitesIconsMayBeFetchedOverHttpToo) {
    EXPECT_EQ(icon_schemes_for(url("http://127.0.0.1:8080/")), IconSchemes::HttpAndHttps);
    EXPECT_EQ(icon_schemes_for(url("https://example.com/")), IconSchemes::HttpsOnly);

    // The trailing slash makes app a directory that stays in the result. The port carries over to
    // references on the same host, but //cdn.example.net names its own host and takes just the
    // scheme.
    const Url base = url("http://example.com:8080/app/");
    constexpr IconSchemes kBoth = IconSchemes::HttpAndHttps;
    struct Case {
        const char* reference;
        std::optional<std::string> resolved;
    };
    // Accepting http widens the set by that one scheme: ftp, file and data references still yield
    // nothing.
    const std::vector<Case> cases{
        {"icon.png", "http://example.com:8080/app/icon.png"},
        {"/favicon.ico", "http://example.com:8080/favicon.ico"},
        {"//cdn.example.net/i.png", "http://cdn.example.net/i.png"},
        {"https://cdn.example.net/i.png", "https://cdn.example.net/i.png"},
        {"ftp://example.com/i.png", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"data:image/png;base64,AAAA", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve_icon_url(base, c.reference, kBoth), c.resolved) << c.reference;
    }
    // The same scheme choice has to reach the link tags, the manifest address and the manifest's
    // own icons. The last are resolved against the manifest's URL, not the page's.
    const PageIcons icons = icons_of_page(
        R"(<link rel="icon" href="/i.png"><link rel="manifest" href="m.json">)", base, kBoth);
    EXPECT_EQ(icons.icons, std::vector<std::string>{"http://example.com:8080/i.png"});
    EXPECT_EQ(icons.manifest, "http://example.com:8080/app/m.json");
    EXPECT_EQ(icons_of_manifest(R"({"icons": [{"src": "a.png"}]})",
                                url("http://example.com/m.json"), kBoth),
              std::vector<std::string>{"http://example.com/a.png"});
}

TEST(IconLinks, SizesNameTheLargestEdge) {
    struct Case {
        const char* sizes;
        int largest;
    };
    // The largest entry wins wherever it stands in the list, and the x may be in either case. Zero
    // means no usable size: "any" has no numbers, and in "x48 48" neither part has both a width
    // and a height.
    for (const Case& c : std::vector<Case>{{"16x16", 16},
                                           {"16x16 512x512 192x192", 512},
                                           {"192X192", 192},
                                           {"any", 0},
                                           {"", 0},
                                           {"x48 48", 0}}) {
        EXPECT_EQ(largest_size(c.sizes), c.largest) << c.sizes;
    }
}

TEST(IconLinks, PageLinksAreFoundBySortAndSize) {
    // The markup mixes upper case, unquoted and single-quoted attributes, and a linkage tag whose
    // name merely starts with link. None of the icons is listed in order of size, so document
    // order cannot pass for sorting.
    const std::string html = R"(<!DOCTYPE html><html><head>
<LINK REL="Shortcut Icon" href="/favicon-16.png" sizes="16x16">
<link rel=icon href=/favicon-32.png sizes=32x32>
<link rel="apple-touch-icon" href="touch-120.png" sizes="120x120">
<link rel="apple-touch-icon-precomposed" href="touch-180.png" sizes="180x180">
<link rel="stylesheet" href="style.css">
<link rel="manifest" href="/site.webmanifest?a=1&amp;b=2">
<link rel="manifest" href="/second.webmanifest">
<linkage rel="icon" href="/not-a-link.png">
<link rel="icon" href="http://insecure.example/i.png">
<link rel="icon" href='/quoted.svg' sizes="any" />
</head></html>)";
    const PageIcons icons =
        icons_of_page(html, url("https://example.com/app/"), IconSchemes::HttpsOnly);
    // The first manifest link wins over the second, and the &amp; in its address is decoded to &
    // before resolving.
    EXPECT_EQ(icons.manifest, "https://example.com/site.webmanifest?a=1&b=2");
    EXPECT_EQ(icons.touch_icons,
              (std::vector<std::string>{"https://example.com/app/touch-180.png",
                                        "https://example.com/app/touch-120.png"}));
    // The 32-pixel icon moves ahead of the 16-pixel one, and the "any" icon counts as size 0 and
    // comes last. The http icon is missing because this page accepts https alone.
    EXPECT_EQ(icons.icons, (std::vector<std::string>{"https://example.com/favicon-32.png",
                                                     "https://example.com/favicon-16.png",
                                                     "https://example.com/quoted.svg"}));

    // A page without a head or any link leaves the manifest unset and both lists empty.
    const PageIcons none =
        icons_of_page("<p>no head at all", url("https://example.com/"), IconSchemes::HttpsOnly);
    EXPECT_FALSE(none.manifest);
    EXPECT_TRUE(none.touch_icons.empty());
    EXPECT_TRUE(none.icons.empty());
}

TEST(IconLinks, ManifestIconsLargestFirstMonochromeLast) {
    const Url manifest = url("https://example.com/assets/app.webmanifest");
    struct Case {
        const char* label;
        const char* json;
        std::vector<std::string> icons;
    };
    // Monochrome outranks size as a sorting rule: mono.png claims 1024 pixels yet follows the
    // 48-pixel mask.png, whose purpose also includes "any". A malformed entry costs just itself,
    // while a document of the wrong shape gives an empty list.
    const std::vector<Case> cases{
        {"sorted by size",
         R"({"name": "X", "icons": [
              {"src": "i-192.png", "sizes": "192x192", "type": "image/png"},
              {"src": "/i-512.png", "sizes": "512x512"},
              {"src": "mono.png", "sizes": "1024x1024", "purpose": "monochrome"},
              {"src": "mask.png", "sizes": "48x48", "purpose": "maskable any"}],
            "theme_color": "#fff"})",
         {"https://example.com/i-512.png", "https://example.com/assets/i-192.png",
          "https://example.com/assets/mask.png", "https://example.com/assets/mono.png"}},
        {"odd members skipped",
         R"({"icons": [7, {"src": 3}, {"sizes": "9x9"}, {"src": "ok.png", "extra": [1]}]})",
         {"https://example.com/assets/ok.png"}},
        {"icons not a list", R"({"icons": {"src": "x.png"}})", {}},
        {"not json", "<html>", {}},
        {"not an object", R"(["i.png"])", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(icons_of_manifest(c.json, manifest, IconSchemes::HttpsOnly), c.icons) << c.label;
    }
}

}  // namespace
}  // namespace halvik::pack
