#include "util/web/request_context.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace halvik {
namespace {

TEST(ReferrerFor, FollowsStrictOriginWhenCrossOrigin) {
    struct Case {
        const char* page;
        const char* target;
        std::optional<std::string> referer;
    };
    const std::string long_path(5000, 'p');
    const Case cases[] = {
        // One origin: the whole address but its fragment and credentials.
        {"https://app.example/board/7?view=grid#layer", "https://app.example/files/a.pdf",
         "https://app.example/board/7?view=grid"},
        {"https://user:secret@app.example/board", "https://app.example/a.pdf",
         "https://app.example/board"},
        {"http://127.0.0.1:8080/app?x=1", "http://127.0.0.1:8080/files/a.pdf",
         "http://127.0.0.1:8080/app?x=1"},
        // Another origin (host, port or scheme): only the page's origin.
        {"https://app.example/board/7?view=grid", "https://cdn.example/a.pdf",
         "https://app.example/"},
        {"http://127.0.0.1:8080/app", "http://127.0.0.1:9090/a.pdf", "http://127.0.0.1:8080/"},
        {"http://app.example/board", "https://app.example/a.pdf", "http://app.example/"},
        {"https://app.example:443/board", "https://app.example/a.pdf", "https://app.example/board"},
        // From https to http: nothing, even for the same host.
        {"https://app.example/board", "http://app.example/a.pdf", std::nullopt},
        {"https://app.example/board", "http://cdn.example/a.pdf", std::nullopt},
        // Pages that are not http(s), and addresses that are no URL.
        {"halvik://localhost/index.html", "https://app.example/a.pdf", std::nullopt},
        {"about:blank", "https://app.example/a.pdf", std::nullopt},
        {"", "https://app.example/a.pdf", std::nullopt},
        {"https://app.example/board", "not a url", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " -> " + c.target);
        EXPECT_EQ(referrer_for(c.page, c.target), c.referer);
    }
    // An address longer than 4096 bytes is cut to its origin.
    EXPECT_EQ(referrer_for("https://app.example/" + long_path, "https://app.example/a.pdf"),
              "https://app.example/");
}

TEST(SameSite, ComparesSchemeAndRegistrableDomain) {
    // Stands in for the public suffix list: the last two labels.
    const RegistrableDomain two_labels = [](const std::string& host) -> std::optional<std::string> {
        const auto last = host.rfind('.');
        if (last == std::string::npos || last == 0) return std::nullopt;
        const auto before = host.rfind('.', last - 1);
        return before == std::string::npos ? host : host.substr(before + 1);
    };
    struct Case {
        const char* page;
        const char* target;
        bool same;
    };
    const Case cases[] = {
        {"https://app.example.com/board", "https://files.example.com/a.pdf", true},
        {"https://example.com/", "https://example.com:8443/a.pdf", true},
        {"https://app.example.com/", "https://example.org/a.pdf", false},
        {"https://app.example.com/", "http://app.example.com/a.pdf", false},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:9090/a", true},
        {"http://127.0.0.1:8080/", "http://localhost:8080/a", false},
        {"http://localhost/", "http://localhost/a", true},
        {"http://[::1]/", "http://[::1]:81/a", true},
        {"halvik://localhost/", "halvik://localhost/a", false},
        {"", "https://example.com/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " -> " + c.target);
        EXPECT_EQ(same_site(c.page, c.target, two_labels), c.same);
    }
}

TEST(CookieStoreUrl, KeepsWhatCookiesAreMatchedOn) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:8080/files/a.pdf?x=1#top", "http://127.0.0.1/files/a.pdf"},
        {"https://user:pw@app.example:8443/dir/", "https://app.example/dir/"},
        {"https://app.example/a.pdf", "https://app.example/a.pdf"},
        {"http://[::1]:81/a", "http://[::1]/a"},
        {"not a url", "not a url"},
    };
    for (const auto& [url, store_url] : cases) EXPECT_EQ(cookie_store_url(url), store_url) << url;
}

TEST(NavigationCookieHeader, JoinsTheCookiesAndKeepsStrictOnesWithinTheSite) {
    const std::vector<StoredCookie> cookies{
        {"session", "s3cret", SameSitePolicy::Lax},
        {"strict", "1", SameSitePolicy::Strict},
        {"", "bare", SameSitePolicy::None},
        {"theme", "dark", SameSitePolicy::None},
    };
    EXPECT_EQ(navigation_cookie_header(cookies, true),
              "session=s3cret; strict=1; bare; theme=dark");
    EXPECT_EQ(navigation_cookie_header(cookies, false), "session=s3cret; bare; theme=dark");
    EXPECT_EQ(navigation_cookie_header({{"strict", "1", SameSitePolicy::Strict}}, false), "");
    EXPECT_EQ(navigation_cookie_header({}, true), "");
}

}  // namespace
}  // namespace halvik
