// Where a followed link, a file a page builds in memory, and a pop-up end up: in the main window,
// with the system's default handler (a recorder installed as the desktop's browser and mail
// program), or as a file in the Downloads folder. Links are clicked with the real mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "harness/app_test.h"
#include "harness/files.h"
#include "harness/page_reports.h"
#include "harness/pages.h"
#include "harness/poll.h"
#include "harness/url_recorder.h"
#include "harness/x_input.h"

namespace halvik::e2e {
namespace {

using nlohmann::json;

// Large click targets, one per line, and a report of where each one is once the page has loaded.
constexpr std::string_view kLayout = R"(<style>
  body { margin: 0; font: 16px sans-serif; }
  [data-case] { display: block; margin: 4px; padding: 5px; height: 20px; width: 400px; }
</style>
<script>
  window.addEventListener('load', function () {
    var rects = {};
    document.querySelectorAll('[data-case]').forEach(function (element) {
      var rect = element.getBoundingClientRect();
      rects[element.dataset.case] = { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
    });
    report('layout', { rects: rects });
  });
</script>)";

class LinksTest : public AppTest {
  protected:
    // Starts the application on `url` with the recorder installed and the window focused;
    // returns the page's layout report.
    std::optional<json> open(const std::string& url, AppLaunch launch = {}) {
        recorder_.emplace(home_);
        AppProcess& app = start(documents_for(url), std::move(launch));
        window_ = window_of(app);
        if (!window_) return std::nullopt;
        const auto layout = wait_for_reports(server_, "layout", 1, kStartupTimeout);
        if (layout.empty()) {
            ADD_FAILURE() << "the page never reported its layout";
            return std::nullopt;
        }
        if (!activate(*window_)) {
            ADD_FAILURE() << "the window never became active";
            return std::nullopt;
        }
        return layout.front().at("rects");
    }

    bool click_case(const json& rects, const std::string& name,
                    const std::vector<std::string>& modifiers = {}) {
        if (!rects.contains(name)) {
            ADD_FAILURE() << "no element for case " << name;
            return false;
        }
        const auto at = page_point(*window_, rects[name].at("x").get<double>(),
                                   rects[name].at("y").get<double>());
        if (!at) return false;
        click_at(*at, 1, modifiers);
        return true;
    }

    FileContents wait_for_downloads(const FileContents& expected) {
        poll_until(kSettleTimeout, [&] { return files_in(home_.downloads()) == expected; });
        return files_in(home_.downloads());
    }

    FixtureServer other_host_;  // another port: another host for the external rule
    std::optional<UrlRecorder> recorder_;
    std::optional<WindowId> window_;
};

// Bytes every fixture file has, so a saved file shows which address it came from.
std::string body_of(std::string_view path) {
    return "contents of " + std::string(path) + "\n";
}

TEST_F(LinksTest, ClicksOpenExternallyOrSaveFilesAndThePageStays) {
    for (const char* path :
         {"/files/report.PDF", "/files/view", "/export", "/files/plain", "/files/archive.zip"}) {
        server_.serve(path, body_of(path), "application/octet-stream");
    }
    const std::string other = other_host_.origin();
    server_.serve(
        "/links",
        html_page(beacon_report_script() + std::string(kLayout),
                  // Parsed anchors: the document's click listener decides.
                  "<a data-case=blank target=_blank href='" + other +
                      "/external-blank'>blank</a>"
                      "<a data-case=new target=_new href='" +
                      other +
                      "/external-new'>new</a>"
                      "<a data-case=mail target=_blank href='mailto:someone@example.com'>mail</a>"
                      "<a data-case=pdf href='/files/report.PDF'>report.PDF</a>"
                      "<a data-case=fragment href='/files/view#a.png'>#a.png</a>"
                      "<a data-case=named download='data.csv' href='/export'>named</a>"
                      "<a data-case=plain href='/files/plain'>plain, with Control</a>"
                      // Anchors a script makes and clicks, as pages offer files they built.
                      R"(<button data-case=bad-data>bad data</button>
                  <button data-case=data>data</button>
                  <button data-case=blob>blob</button>
                  <button data-case=blob-live>live blob</button>
                  <button data-case=zip-in-document>zip</button>
                  <script>
                    function clickNew(href, name, keep) {
                      var anchor = document.createElement('a');
                      anchor.href = href;
                      if (name) anchor.download = name;
                      if (keep) document.body.appendChild(anchor);
                      anchor.click();
                    }
                    function on(name, action) {
                      document.querySelector('[data-case=' + name + ']').addEventListener('click', action);
                    }
                    on('bad-data', function () { clickNew('data:text/plain;base64,not*base64', 'bad.txt'); });
                    on('data', function () { clickNew('data:text/plain;base64,SGVsbG8sIHdvcmxkIQ==', 'hello.txt'); });
                    on('blob', function () {
                      var url = URL.createObjectURL(new Blob([new Uint8Array([0, 1, 2, 127, 128, 255])]));
                      URL.revokeObjectURL(url);  // the cache still holds the bytes
                      clickNew(url, 'bytes.bin');
                    });
                    on('blob-live', function () {
                      clickNew(URL.createObjectURL(new Blob(['made in the page'])), 'live.txt');
                    });
                    on('zip-in-document', function () { clickNew('/files/archive.zip', '', true); });
                    // A link as React renders one: made through the element factory, in the
                    // document, clicked by the user.
                    document.addEventListener('DOMContentLoaded', function () {
                      var made = document.createElement('a');
                      made.dataset.case = 'made-blank';
                      made.target = '_blank';
                      made.href = ')" +
                      other + R"(/made-blank';
                      made.textContent = 'made';
                      document.body.appendChild(made);
                    });
                  </script>)"));
    const auto rects = open(server_.url("/links"));
    ASSERT_TRUE(rects);

    // First the click that must send nothing: by the time the others have landed, it had its
    // chance to.
    for (const char* name : {"bad-data", "blank", "new", "mail", "pdf", "fragment", "named", "data",
                             "blob", "blob-live", "zip-in-document", "made-blank"}) {
        ASSERT_TRUE(click_case(*rects, name)) << name;
    }
    ASSERT_TRUE(click_case(*rects, "plain", {"ctrl"}));

    const FileContents expected{
        {"report.PDF", body_of("/files/report.PDF")},
        {"view", body_of("/files/view")},  // named after the path: the fragment is not part of it
        {"data.csv", body_of("/export")},
        {"plain", body_of("/files/plain")},
        {"hello.txt", "Hello, world!"},
        {"bytes.bin", std::string("\x00\x01\x02\x7f\x80\xff", 6)},
        {"live.txt", "made in the page"},
        // The document's listener downloads it, and the anchor's own listener leaves the click
        // it took alone.
        {"archive.zip", body_of("/files/archive.zip")},
    };
    const FileContents saved = wait_for_downloads(expected);
    // Each once: WebKit must not save the script-made anchors a second time by itself.
    EXPECT_EQ(file_differences(saved, expected), "");

    auto opened = recorder_->wait_for(4, kSettleTimeout);
    std::sort(opened.begin(), opened.end());
    // Each once: the made link meets both the document's listener and its own.
    std::vector<std::string> expected_opened{
        other + "/external-blank",
        other + "/external-new",
        "mailto:someone@example.com",
        other + "/made-blank",
    };
    std::sort(expected_opened.begin(), expected_opened.end());
    EXPECT_EQ(opened, expected_opened);

    // Nothing was followed in the window: one load of the page, none of the other host.
    EXPECT_EQ(count_gets(server_, "/links"), 1u);
    EXPECT_EQ(count_gets(other_host_, "/external-blank") +
                  count_gets(other_host_, "/external-new") + count_gets(other_host_, "/made-blank"),
              0u);
}

// Addresses of blob:, data:, javascript: and about: have no host, so they are never links to
// another host: neither the document's listener (target _blank) nor a made anchor's own
// listener hands them to the default handler, and the click goes on as the page made it. A
// mailto: address still goes out. Each click is observed by a listener of the page that runs
// after the scripts' and then cancels it, so nothing is followed.
TEST_F(LinksTest, LinksWithoutAHostAreNotExternal) {
    server_.serve("/hostless",
                  html_page(beacon_report_script() + std::string(kLayout),
                            R"(<a data-case=js target=_blank href='javascript:void(0)'>js</a>
      <a data-case=about target=_blank href="about:blank">about</a>
      <a data-case=data target=_blank href="data:text/plain,hello">data</a>
      <a data-case=blob target=_blank>blob</a>
      <button data-case=made-js>made js</button>
      <button data-case=made-about>made about</button>
      <button data-case=made-blob>made blob</button>
      <button data-case=made-mail>made mail</button>
      <script>
        // Made before the scripts start: not an object they know.
        var early = URL.createObjectURL(new Blob(['early']));
        document.querySelector('[data-case=blob]').href = early;
        function observed(e, name) {
          report('clicked', { case: name, prevented: e.defaultPrevented });
          e.preventDefault();
        }
        window.addEventListener('click', function (e) {
          var anchor = e.target.closest('a');
          if (anchor) observed(e, anchor.dataset.case);
        });
        function clickNew(name, href) {
          var anchor = document.createElement('a');
          anchor.href = href;
          anchor.addEventListener('click', function (e) { observed(e, name); });
          anchor.click();
        }
        [['made-js', 'javascript:void(0)'], ['made-about', 'about:blank'],
         ['made-blob', early], ['made-mail', 'mailto:made@example.com']].forEach(function (made) {
          document.querySelector('[data-case=' + made[0] + ']').addEventListener('click', function () {
            clickNew(made[0], made[1]);
          });
        });
      </script>)"));
    const auto rects = open(server_.url("/hostless"));
    ASSERT_TRUE(rects);

    const std::vector<std::string> cases{"js",      "about",      "data",      "blob",
                                         "made-js", "made-about", "made-blob", "made-mail"};
    for (const auto& name : cases) ASSERT_TRUE(click_case(*rects, name)) << name;
    const auto clicked = wait_for_reports(server_, "clicked", cases.size(), kSettleTimeout);
    ASSERT_EQ(clicked.size(), cases.size());
    std::map<std::string, bool> prevented;
    for (const auto& click : clicked)
        prevented[click.value("case", "")] = click.value("prevented", true);
    for (const auto& name : cases) {
        EXPECT_EQ(prevented.at(name), name == "made-mail") << name;
    }
    EXPECT_EQ(recorder_->wait_for(1, kSettleTimeout),
              std::vector<std::string>{"mailto:made@example.com"});
    EXPECT_EQ(count_gets(server_, "/hostless"), 1u);
}

// Names taken from a link's path are saved as people wrote them, percent-decoding undone, by the
// page's download command and by the web view's own downloads alike. A name that does not
// decode is kept as it is; one that decodes to a path is refused, as any invalid name (the
// command then saves nothing, the web view saves under a plain name). A name the page gave its
// anchor is kept as it is.
TEST_F(LinksTest, NamesFromLinkPathsAreSavedDecoded) {
    // The fixture server looks pages up by their decoded paths.
    for (const char* path :
         {"/files/My Report.pdf", "/files/résumé 2024.txt", "/files/100% done.txt",
          "/files/bad\xff.txt", "/files/a/b.txt", "/export", "/get/plain"}) {
        server_.serve(path, body_of(path), "application/octet-stream");
    }
    // Attachments without a name of their own: the web view names them after their addresses.
    for (const char* path : {"/get/Meeting Notes", "/get/x/y", "/get/bad\xff"}) {
        server_.serve_attachment(path, "", body_of(path));
    }
    server_.serve(
        "/links",
        html_page(beacon_report_script() + std::string(kLayout),
                  "<a data-case=slash href='/files/a%2Fb.txt'>a%2Fb.txt</a>"
                  "<a data-case=spaced href='/files/My%20Report.pdf'>report</a>"
                  "<a data-case=accents href='/files/r%C3%A9sum%C3%A9%202024.txt'>cv</a>"
                  "<a data-case=percent href='/files/100%25%20done.txt'>done</a>"
                  "<a data-case=latin1 href='/files/bad%FF.txt'>bad</a>"
                  "<a data-case=named download='keep%20as%20is.txt' href='/export'>named</a>"
                  // No known extension: the web view downloads these itself.
                  "<a data-case=web-spaced href='/get/Meeting%20Notes'>notes</a>"
                  "<a data-case=web-slash href='/get/x%2Fy'>x%2Fy</a>"
                  "<a data-case=web-latin1 href='/get/bad%FF'>bad</a>"
                  R"(<button data-case=web-named>named by the page</button>
                  <script>
                    document.querySelector('[data-case=web-named]').addEventListener('click', function () {
                      var anchor = document.createElement('a');
                      anchor.href = '/get/plain';
                      anchor.download = 'notes%20kept.txt';
                      anchor.click();
                    });
                  </script>)"));
    const auto rects = open(server_.url("/links"));
    ASSERT_TRUE(rects);

    // The refused name first: by the time the others have landed, it had its chance to.
    FileContents expected{
        {"My Report.pdf", body_of("/files/My Report.pdf")},
        {"résumé 2024.txt", body_of("/files/résumé 2024.txt")},
        {"100% done.txt", body_of("/files/100% done.txt")},
        {"bad%FF.txt", body_of("/files/bad\xff.txt")},
        {"keep%20as%20is.txt", body_of("/export")},
    };
    for (const char* name : {"slash", "spaced", "accents", "percent", "latin1", "named"}) {
        ASSERT_TRUE(click_case(*rects, name)) << name;
    }
    EXPECT_EQ(file_differences(wait_for_downloads(expected), expected), "");
    EXPECT_EQ(count_gets(server_, "/files/a/b.txt"), 0u) << "a refused name is not fetched";

    // One at a time: a click on a link while the web view still loads another cancels that load.
    const std::pair<const char*, FileContents> web_view_downloads[] = {
        {"web-spaced", {{"Meeting Notes", body_of("/get/Meeting Notes")}}},
        {"web-slash", {{"download", body_of("/get/x/y")}}},
        {"web-latin1", {{"bad%FF", body_of("/get/bad\xff")}}},
        {"web-named", {{"notes%20kept.txt", body_of("/get/plain")}}},
    };
    for (const auto& [name, files] : web_view_downloads) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(click_case(*rects, name));
        expected.insert(files.begin(), files.end());
        EXPECT_EQ(file_differences(wait_for_downloads(expected), expected), "");
    }
}

struct NavigationCase {
    const char* label;
    bool other_host;
    const char* path;  // of the link and of the page it leads to
    const char* target;
};

void PrintTo(const NavigationCase& c, std::ostream* out) {
    *out << c.label;
}

class LinkNavigationTest : public LinksTest,
                           public ::testing::WithParamInterface<NavigationCase> {};

INSTANTIATE_TEST_SUITE_P(
    Links, LinkNavigationTest,
    ::testing::Values(
        // Another host without a new-window target: the main window follows it.
        NavigationCase{"other_host_without_target", true, "/landing", ""},
        // The own host even with _blank: the main window follows it.
        NavigationCase{"own_host_with_blank", false, "/landing", "_blank"},
        // Only the very end of the address counts as an extension.
        NavigationCase{"extension_before_the_query", false, "/doc.pdf?x=1", ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(LinkNavigationTest, LinkOpensInTheMainWindow) {
    const NavigationCase& c = GetParam();
    FixtureServer& destination = c.other_host ? other_host_ : server_;
    const std::string landing_path = std::string(c.path).substr(0, std::string(c.path).find('?'));
    destination.serve(landing_path,
                      html_page(beacon_report_script(),
                                "<script>report('landed', { href: location.href });</script>"));
    server_.serve("/links", html_page(beacon_report_script() + std::string(kLayout),
                                      "<a data-case=link target='" + std::string(c.target) +
                                          "' href='" + destination.url(c.path) + "'>link</a>"));
    const auto rects = open(server_.url("/links"));
    ASSERT_TRUE(rects);

    ASSERT_TRUE(click_case(*rects, "link"));
    const auto landed = wait_for_reports(destination, "landed", 1, kSettleTimeout);
    ASSERT_EQ(landed.size(), 1u) << "the main window did not follow the link";
    EXPECT_EQ(landed.front().value("href", ""), destination.url(c.path));
    EXPECT_EQ(recorder_->opened(), std::vector<std::string>{});
    EXPECT_EQ(files_in(home_.downloads()), FileContents{});
}

struct HostListCase {
    const char* label;
    const char* page_host;  // reached through the fixture server acting as the proxy
    const char* link;
    bool taken;  // the script cancels the click to hand the address to the native side
};

void PrintTo(const HostListCase& c, std::ostream* out) {
    *out << c.label;
}

class HostListTest : public LinksTest, public ::testing::WithParamInterface<HostListCase> {};

// The two built-in host lists, each beside a page host outside it where the ordinary rule applies
// to the same link. Pages of these names come over plain http through a proxy, which the bridge
// does not serve (only https and loopback): what is seen is the script's decision, a click it
// cancels to open externally or download, or one it lets the window follow.
INSTANTIATE_TEST_SUITE_P(
    Hosts, HostListTest,
    ::testing::Values(HostListCase{"excalidraw_sends_other_hosts_out", "excalidraw.com",
                                   "http://docs.example/guide", true},
                      HostListCase{"elsewhere_other_hosts_stay", "draw.example",
                                   "http://docs.example/guide", false},
                      HostListCase{"github_file_pages_are_followed", "github.com",
                                   "/owner/repo/blob/main/package.json", false},
                      // A file link the native side would not take from this page is left to
                      // the web view, which saves (or here, shows) it: cancelled, it was lost.
                      HostListCase{"unserved_file_links_are_left_to_the_window", "code.example",
                                   "/owner/repo/blob/main/package.json", false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(HostListTest, PageHostDecidesForLinksWithoutNewWindowTargets) {
    const HostListCase& c = GetParam();
    const std::string page = "http://" + std::string(c.page_host) + "/start";
    const std::string destination = std::string(c.link).starts_with("/")
                                        ? "http://" + std::string(c.page_host) + c.link
                                        : std::string(c.link);
    // As a proxy the fixture sees whole addresses as paths.
    server_.serve(page, html_page(beacon_report_script() + std::string(kLayout) + R"(<script>
        window.addEventListener('click', function (e) {
          report('clicked', { prevented: e.defaultPrevented });
        });
      </script>)",
                                  "<a data-case=link href='" + std::string(c.link) + "'>link</a>"));
    server_.serve(destination,
                  html_page(beacon_report_script(),
                            "<script>report('landed', { href: location.href });</script>"));
    AppLaunch launch;
    launch.extra_environment = {{"http_proxy", server_.origin()}};
    const auto rects = open(page, launch);
    ASSERT_TRUE(rects) << "the page never loaded through the proxy";

    ASSERT_TRUE(click_case(*rects, "link"));
    const auto clicked = wait_for_reports(server_, "clicked", 1, kSettleTimeout);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked.front().value("prevented", !c.taken), c.taken);
    if (c.taken) return;
    const auto landed = wait_for_reports(server_, "landed", 1, kSettleTimeout);
    ASSERT_EQ(landed.size(), 1u) << "the main window did not follow the link";
    EXPECT_EQ(landed.front().value("href", ""), destination);
}

// window.open is replaced: sized pop-ups navigate the page, the rest go to the default browser,
// and the page's own window.open (in place before the script's start-up) is still called.
TEST_F(LinksTest, WindowOpenNavigatesOpensExternallyOrOnlyCallsThrough) {
    server_.serve("/popup",
                  html_page(beacon_report_script(),
                            "<script>report('popup', { href: location.href });</script>"));
    server_.serve("/a/b", html_page(beacon_report_script() + R"(
      <base href="/elsewhere/">
      <script>
        var calls = [];
        window.open = function (url, name, features) {
          calls.push([String(url), String(name), String(features)]);
          report('called', { url: String(url), target: String(name), features: String(features) });
          return 'from the replaced function';
        };
        window.addEventListener('load', function () {
          var results = {};
          results.apple = window.open('https://appleid.apple.com/auth', 'AppleAuthentication');
          results.none = window.open();
          try { window.open('http://[', '_blank'); } catch (e) { results.unresolvable = e.name; }
          results.relative = window.open('next', '_blank');
          report('opened', { results: results, calls: calls.length });
          window.open('/popup', 'win', 'width=500,height=600');
        });
      </script>)",
                                    ""));
    recorder_.emplace(home_);
    AppProcess& app = start(documents_for(server_.url("/a/b?query=1#fragment")));
    ASSERT_TRUE(window_of(app));

    const auto opened = wait_for_reports(server_, "opened", 1, kStartupTimeout);
    ASSERT_EQ(opened.size(), 1u);
    const json& results = opened.front().at("results");
    for (const char* call : {"apple", "none", "relative"}) {
        EXPECT_EQ(results.value(call, ""), "from the replaced function") << call;
    }
    EXPECT_EQ(results.value("unresolvable", ""), "TypeError");
    EXPECT_EQ(opened.front().value("calls", 0), 3) << "an unresolvable address calls nothing";

    // The sized pop-up replaced the page.
    const auto popup = wait_for_reports(server_, "popup", 1, kSettleTimeout);
    ASSERT_EQ(popup.size(), 1u);
    EXPECT_EQ(popup.front().value("href", ""), server_.url("/popup"));
    const auto called = reports_named(server_, "called");
    ASSERT_EQ(called.size(), 4u);
    // Beacons may arrive in any order.
    const auto sized = std::find_if(called.begin(), called.end(), [](const json& call) {
        return call.value("url", "") == "/popup";
    });
    ASSERT_NE(sized, called.end());
    EXPECT_EQ(sized->value("target", ""), "win");
    EXPECT_EQ(sized->value("features", ""), "width=500,height=600");

    // Resolved against origin and path only; the AppleAuthentication call and the call without
    // an address opened nothing (both were made before it).
    EXPECT_EQ(recorder_->wait_for(1, kSettleTimeout),
              std::vector<std::string>{server_.url("/a/next")});
}

}  // namespace
}  // namespace halvik::e2e
