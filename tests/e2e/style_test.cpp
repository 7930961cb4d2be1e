// The style sheets every document gets once it is parsed: the content sheet everywhere, the
// top-padding sheet (with the drag strip's look) only on macOS with the title bar hidden. The
// macOS cases run on Linux with the page reporting "MacIntel" as its platform, which is all the
// style script asks.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "harness/app_test.h"
#include "harness/page_reports.h"
#include "harness/pages.h"
#include "harness/poll.h"

namespace halvik::e2e {
namespace {

using nlohmann::json;

// Reports, once loaded, the style sheets added after the page's own (the last element of the
// head is the page's <style id=own> until scripts add more), their rules, the strip's box and
// how much room the root scroll bar takes. The page styles scroll bars 15 pixels wide; the inner
// box shows that this engine draws such a bar.
constexpr std::string_view kSheetProbe = R"(<style id="own">
  ::-webkit-scrollbar { width: 15px; height: 15px; background: #f00; }
  #inner { width: 200px; height: 100px; overflow: scroll; }
  #tall { height: 3000px; }
</style>
<script>
  window.addEventListener('load', function () {
    var added = [];
    for (var node = document.getElementById('own').nextElementSibling; node; node = node.nextElementSibling) {
      if (node.nodeName !== 'STYLE') continue;
      var rules = [];
      var media = [];
      var topLevel = [];
      (function walk(list) {
        for (var i = 0; i < list.length; ++i) {
          var rule = list[i];
          if (rule instanceof CSSMediaRule) {
            media.push({ text: rule.media.mediaText, rules: rule.cssRules.length });
            topLevel.push('@media ' + rule.media.mediaText);
            walk(rule.cssRules);
          } else {
            if (list === node.sheet.cssRules) topLevel.push(rule.selectorText);
            rules.push(rule.selectorText);
          }
        }
      })(node.sheet.cssRules);
      var text = node.textContent;
      var strip = text.indexOf('#vorn-top-dom {');
      added.push({ rules: rules, media: media, last: topLevel[topLevel.length - 1],
                   stripRule: strip < 0 ? '' : text.slice(strip, text.indexOf('}', strip) + 1) });
    }
    var mentions = 0;
    for (var s = 0; s < document.styleSheets.length; ++s) {
      var sheet = document.styleSheets[s];
      for (var r = 0; r < sheet.cssRules.length; ++r) {
        if (sheet.cssRules[r].cssText.indexOf('vorn-top-dom') >= 0) ++mentions;
      }
    }
    var strip = document.getElementById('vorn-top-dom');
    var box = strip.getBoundingClientRect();
    var look = getComputedStyle(strip);
    var inner = document.getElementById('inner');
    report(window === top ? 'top' : 'frame', {
      added: added,
      stripMentions: mentions,
      strip: { top: box.top, left: box.left, width: box.width, height: box.height,
               position: look.position, zIndex: look.zIndex, cursor: look.cursor,
               background: look.backgroundColor, userSelect: look.webkitUserSelect },
      viewportWidth: window.innerWidth,
      rootBar: window.innerWidth - document.documentElement.clientWidth,
      innerBar: inner.offsetWidth - inner.clientWidth
    });
  });
</script>)";

constexpr std::string_view kPretendMac = R"(<script>
  Object.defineProperty(Navigator.prototype, 'platform', { get: function () { return 'MacIntel'; } });
</script>)";

struct SheetCase {
    const char* label;
    bool mac;
    bool hide_title_bar;
};

void PrintTo(const SheetCase& c, std::ostream* out) {
    *out << c.label;
}

class StyleSheetTest : public AppTest, public ::testing::WithParamInterface<SheetCase> {
  protected:
    FixtureServer frame_server_;  // another origin for the embedded frame
};

INSTANTIATE_TEST_SUITE_P(Platforms, StyleSheetTest,
                         ::testing::Values(SheetCase{"linux_title_bar_hidden", false, true},
                                           SheetCase{"linux_title_bar_shown", false, false},
                                           SheetCase{"mac_title_bar_hidden", true, true},
                                           SheetCase{"mac_title_bar_shown", true, false}),
                         [](const auto& info) { return std::string(info.param.label); });

const std::vector<std::string> kContentMedia{
    "only screen and (min-width: 1000px)",
    "only screen and (min-width: 1265px)",
    "(min-width: 1280px)",
};

TEST_P(StyleSheetTest, SheetsFollowPlatformAndTitleBarInTopPageAndFrame) {
    const SheetCase& c = GetParam();
    const std::string head =
        beacon_report_script() + (c.mac ? std::string(kPretendMac) : "") + std::string(kSheetProbe);
    const std::string body = R"(<div id="inner"><div id="tall"></div></div><div id="tall"></div>)";
    frame_server_.serve("/frame", html_page(head, body));
    server_.serve("/", html_page(head, "<iframe src='" + frame_server_.url("/frame") +
                                           "' width=600 height=300></iframe>" + body));
    Documents documents = documents_for(server_.url("/"));
    documents.window()["hide_title_bar"] = c.hide_title_bar;
    start(documents);

    const bool padded = c.mac && c.hide_title_bar;
    for (const auto& [name, reporter] :
         {std::pair<std::string, FixtureServer*>{"top", &server_},
          std::pair<std::string, FixtureServer*>{"frame", &frame_server_}}) {
        SCOPED_TRACE(name);
        const auto reports = wait_for_reports(*reporter, name, 1, kStartupTimeout);
        ASSERT_EQ(reports.size(), 1u);
        const json& seen = reports.front();
        const json& added = seen.at("added");
        ASSERT_EQ(added.size(), padded ? 2u : 1u) << seen.dump();

        // This page belongs to none of the sites the sheets adjust: only the rules that apply
        // everywhere are there, the sites' media blocks stay empty.
        const json& content = added.at(0);
        EXPECT_EQ(content.at("rules"),
                  json::array({"html::-webkit-scrollbar, body::-webkit-scrollbar"}));
        std::vector<std::string> media;
        for (const auto& block : content.at("media")) {
            media.push_back(block.value("text", ""));
            EXPECT_EQ(block.value("rules", -1), 0) << block.dump();
        }
        EXPECT_EQ(media, kContentMedia);
        EXPECT_EQ(content.value("last", ""), "@media (min-width: 1280px)");

        // The root scroll bar takes no room, though the page styles every bar 15 pixels wide and
        // its inner box shows one.
        EXPECT_EQ(seen.value("innerBar", -1), 15) << seen.dump();
        EXPECT_EQ(seen.value("rootBar", -1), 0) << seen.dump();

        const json& strip = seen.at("strip");
        if (!padded) {
            EXPECT_EQ(seen.value("stripMentions", -1), 0) << "the strip has no styles";
            EXPECT_EQ(strip.value("height", -1.0), 0.0) << strip.dump();
            EXPECT_EQ(strip.value("position", ""), "static") << strip.dump();
            continue;
        }
        const json& padding = added.at(1);
        EXPECT_EQ(padding.at("rules"), json::array({"#vorn-top-dom:active", "#vorn-top-dom"}));
        // The 767px block comes last, empty here.
        ASSERT_EQ(padding.at("media").size(), 1u);
        EXPECT_EQ(padding.at("media").at(0).value("text", ""), "(max-width: 767px)");
        EXPECT_EQ(padding.at("media").at(0).value("rules", -1), 0);
        EXPECT_EQ(padding.value("last", ""), "@media (max-width: 767px)");
        // The strip's declarations in their order, as written (the engine keeps only those it
        // knows in the rule objects).
        EXPECT_EQ(padding.value("stripRule", ""),
                  "#vorn-top-dom {\n      position:fixed;\n      background:transparent;\n"
                  "      top:0;\n      width: 100%;\n      height: 20px;\n      cursor: grab;\n"
                  "      -webkit-app-region: drag;\n      user-select: none;\n"
                  "      -webkit-user-select: none;\n      z-index: 99999;\n    }");
        // A transparent band across the top, above the page and below notices.
        EXPECT_EQ(strip.value("top", -1.0), 0.0) << strip.dump();
        EXPECT_EQ(strip.value("height", -1.0), 20.0) << strip.dump();
        EXPECT_EQ(strip.value("width", -1.0), seen.value("viewportWidth", -2.0)) << strip.dump();
        EXPECT_EQ(strip.value("position", ""), "fixed");
        EXPECT_EQ(strip.value("zIndex", ""), "99999");
        EXPECT_EQ(strip.value("cursor", ""), "grab");
        EXPECT_EQ(strip.value("background", ""), "rgba(0, 0, 0, 0)");
        EXPECT_EQ(strip.value("userSelect", ""), "none");
    }
}

// Markup that some of the sites the sheet adjusts use, and that many other pages use too (ARIA
// roles, footers, download entries). The page reports which of the adjustments took effect, read
// from computed styles, and whether the root scroll bar takes room.
constexpr std::string_view kSiteMarkup = R"(
<header role="banner"><div><div><nav><a href="/explore">Explore</a></nav></div></div></header>
<main role="main"><div>Main column</div></main>
<div data-testid="sidebarColumn">Side column</div>
<div class="Footer"><div class="Footer-links">Footer links</div></div>
<div id="footer"><div class="footer-language">Language</div></div>
<div class="download-entry">Get the app</div>
<div class="adsbygoogle">Advertisement</div>
<div class="excalidraw"><div class="plus-banner">Try Plus</div></div>
<ytd-rich-section-renderer>Carousel</ytd-rich-section-renderer>
<div id="__next"><nav><div class="sticky bottom-0">Menu footer</div></nav></div>
<div style="height: 3000px"></div>)";

constexpr std::string_view kAdjustmentProbe = R"(<script>
  window.addEventListener('load', function () {
    // name: [selector, property, value it has once adjusted]
    var adjustments = {
      banner: ['header[role="banner"]', 'position', 'fixed'],
      exploreLink: ['header[role="banner"] a[href="/explore"]', 'display', 'none'],
      mainColumn: ['main[role="main"]', 'align-items', 'center'],
      sideColumn: ['[data-testid="sidebarColumn"]', 'width', '0px'],
      footerLinks: ['.Footer .Footer-links', 'display', 'none'],
      footerLanguage: ['#footer .footer-language', 'display', 'none'],
      downloadEntry: ['.download-entry', 'display', 'none'],
      adSlot: ['.adsbygoogle', 'display', 'none'],
      plusBanner: ['.excalidraw .plus-banner', 'display', 'none'],
      carousel: ['ytd-rich-section-renderer', 'display', 'none'],
      chatMenuFooter: ['#__next nav .sticky.bottom-0', 'display', 'none']
    };
    var adjusted = [];
    Object.keys(adjustments).forEach(function (name) {
      var a = adjustments[name];
      if (getComputedStyle(document.querySelector(a[0]))[a[1]] === a[2]) adjusted.push(name);
    });
    report(window === top ? 'top' : 'frame', {
      host: location.hostname,
      adjusted: adjusted,
      rootBar: window.innerWidth - document.documentElement.clientWidth
    });
  });
</script>)";

struct SiteCase {
    const char* label;
    const char* host;  // reached through the fixture server acting as the proxy
    std::vector<std::string> adjusted;
};

void PrintTo(const SiteCase& c, std::ostream* out) {
    *out << c.label;
}

class SiteRulesTest : public AppTest, public ::testing::WithParamInterface<SiteCase> {};

// Each page embeds a frame of an unrelated host with the same markup: a frame is judged by its
// own host, not by the page around it.
INSTANTIATE_TEST_SUITE_P(
    Hosts, SiteRulesTest,
    ::testing::Values(
        SiteCase{"social_network", "x.com", {"banner", "exploreLink", "mainColumn", "sideColumn"}},
        SiteCase{"drawing_tool", "excalidraw.com", {"plusBanner"}},
        SiteCase{"video_site_subdomain", "www.youtube.com", {"carousel"}},
        SiteCase{"forum", "www.v2ex.com", {"adSlot"}},
        SiteCase{"chat_assistant", "chatgpt.com", {"chatMenuFooter"}},
        // A name that merely ends in a site's name, and a sign-in page of another host.
        SiteCase{"lookalike_host", "notx.com", {}},
        SiteCase{"sign_in_page", "accounts.example", {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(SiteRulesTest, AdjustmentsReachOnlyTheirOwnSite) {
    const SiteCase& c = GetParam();
    const std::string head = beacon_report_script() + std::string(kAdjustmentProbe);
    const std::string page = "http://" + std::string(c.host) + "/";
    // As a proxy the fixture sees whole addresses as paths.
    server_.serve("/frame", html_page(head, kSiteMarkup));
    server_.serve(
        page, html_page(head, "<iframe src='" + server_.url("/frame") +
                                  "' width=1100 height=300></iframe>" + std::string(kSiteMarkup)));
    AppLaunch launch;
    launch.extra_environment = {{"http_proxy", server_.origin()}, {"no_proxy", "127.0.0.1"}};
    start(documents_for(page), launch);

    struct Document {
        std::string name;
        std::string host;
        std::vector<std::string> adjusted;
    };
    for (const Document& document :
         {Document{"top", c.host, c.adjusted}, Document{"frame", "127.0.0.1", {}}}) {
        SCOPED_TRACE(document.name);
        const auto reports = wait_for_reports(server_, document.name, 1, kStartupTimeout);
        ASSERT_EQ(reports.size(), 1u) << "the page never reported";
        const json& seen = reports.front();
        EXPECT_EQ(seen.value("host", ""), document.host);
        EXPECT_EQ(seen.at("adjusted").get<std::vector<std::string>>(), document.adjusted)
            << seen.dump();
        // The sheet itself is there on every page: the root scroll bar takes no room.
        EXPECT_EQ(seen.value("rootBar", -1), 0) << seen.dump();
    }
}

}  // namespace
}  // namespace halvik::e2e
