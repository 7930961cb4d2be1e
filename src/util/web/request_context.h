// What a request the application makes on a page's behalf (a download the page asked for) carries
// of that page, as a browser following the page's link would send it: the Referer under the
// browsers' default policy and the cookies a top-level navigation gets.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvik {

// The Referer for a request to `target` started by the page at `page`, under the default
// referrer policy strict-origin-when-cross-origin: the page's address without credentials and
// fragment when both are of one origin; only the page's origin ("https://host/") for another
// origin, or when the address is longer than 4096 bytes; none from a page that is not http(s),
// from an https page to an http target, or when either is no absolute URL.
std::optional<std::string> referrer_for(std::string_view page, std::string_view target);

// The registrable domain of a host name ("example.co.uk" for "www.example.co.uk"), or nullopt
// when the host has none (an address, "localhost", a public suffix itself).
using RegistrableDomain = std::function<std::optional<std::string>(const std::string& host)>;

// Whether `target` is of the page's site, as SameSite cookies judge it: the same scheme and the
// same registrable domain (the same host where there is none). A page that is no http(s) URL is
// of no site.
bool same_site(std::string_view page, std::string_view target,
               const RegistrableDomain& registrable_domain);

// The address to ask a cookie store about for a request to `url`: the same without port,
// credentials, query and fragment. Cookies do not tell ports apart, and WebKit's store (2.50)
// answers nothing at all for an address that names a port. `url` itself when it is no URL.
std::string cookie_store_url(std::string_view url);

enum class SameSitePolicy { None, Lax, Strict };

struct StoredCookie {
    std::string name;
    std::string value;
    SameSitePolicy same_site = SameSitePolicy::Lax;
};

// The Cookie header value a top-level GET navigation carries: the cookies the store holds for
// the target, in the order given, as "name=value" joined by "; " (a cookie without a name as its
// value alone); Strict cookies only when the navigation is same-site. Empty when none is sent.
std::string navigation_cookie_header(const std::vector<StoredCookie>& cookies, bool same_site);

}  // namespace halvik
