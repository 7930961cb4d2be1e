/*
 * Fetches the web view's cookies for a URL and turns them into the header a navigation from a
 * given page would carry. look_up_navigation_cookies starts an asynchronous query whose callback
 * holds the lookup's inputs, and on_cookies finishes it on the loop. There the library's cookies
 * become StoredCookie values, judged against the same-site relation of page and target. The
 * caller's done receives either that result or a failure with the library's message.
 */
#include "shell/webkit/cookies.h"

#include <libsoup/soup.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "glib/callbacks.h"
#include "glib/gobject_ptr.h"
#include "util/web/request_context.h"

namespace halvik::shell {

namespace {

// One lookup, from its question to its answer on the loop.
struct CookieLookup {
    std::string page;
    std::string url;
    std::function<void(Result<std::string>)> done;
};

struct CookieListFree {
    void operator()(GList* cookies) const {
        g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    }
};

std::optional<std::string> registrable_domain(const std::string& host) {
    const char* domain = soup_tld_get_base_domain(host.c_str(), nullptr);
    if (domain == nullptr) return std::nullopt;
    return std::string(domain);
}

SameSitePolicy same_site_policy(SoupCookie* cookie) {
    switch (soup_cookie_get_same_site_policy(cookie)) {
        case SOUP_SAME_SITE_POLICY_NONE:
            return SameSitePolicy::None;
        case SOUP_SAME_SITE_POLICY_STRICT:
            return SameSitePolicy::Strict;
        // A value this switch does not know counts as Lax, not as None, so it is never treated as
        // unrestricted.
        case SOUP_SAME_SITE_POLICY_LAX:
        default:
            return SameSitePolicy::Lax;
    }
}

void on_cookies(GObject* source, GAsyncResult* result, const CookieLookup* lookup) {
    ErrorSlot error;
    GList* cookies = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result,
                                                              error.out());
    if (error) {
        lookup->done(fail("the web view's cookies could not be read: " + error.message()));
        return;
    }
    // The finish call hands over the list and its cookies. `owned` lives until after done has run,
    // so nothing read from them goes stale; an empty list is null and simply yields no cookies.
    const std::unique_ptr<GList, CookieListFree> owned(cookies);
    std::vector<StoredCookie> stored;
    for (GList* item = owned.get(); item != nullptr; item = item->next) {
        auto* cookie = static_cast<SoupCookie*>(item->data);
        stored.push_back(StoredCookie{soup_cookie_get_name(cookie), soup_cookie_get_value(cookie),
                                      same_site_policy(cookie)});
    }
    lookup->done(
        navigation_cookie_header(stored, same_site(lookup->page, lookup->url, registrable_domain)));
}

}  // namespace

void look_up_navigation_cookies(WebKitWebContext* web_context, const std::string& url,
                                const std::string& page,
                                std::function<void(Result<std::string>)> done) {
    WebKitCookieManager* manager = webkit_compat::cookie_manager(web_context);
    // The store is asked with the rewritten address, while the same-site test in on_cookies still
    // uses the original `url`.
    const std::string store_url = cookie_store_url(url);
    AsyncReady ready(
        [lookup = CookieLookup{page, url, std::move(done)}](GObject* source, GAsyncResult* result) {
            on_cookies(source, result, &lookup);
        });
    webkit_cookie_manager_get_cookies(manager, store_url.c_str(), nullptr, ready.function,
                                      ready.release());
}

}  // namespace halvik::shell
