/*
 * Works out what a request made for a page reveals of it: the Referer, whether the target counts
 * as same-site, and the Cookie header. Addresses go through parse_url first, so comparisons work
 * on normalised parts. The answer of same_site is meant to be handed to navigation_cookie_header,
 * which uses it to hold back Strict cookies.
 */
#include "util/web/request_context.h"

#include <utility>

#include "util/web/url.h"

namespace halvik {

namespace {

constexpr std::size_t kMaxReferrerLength = 4096;

bool is_http(const Url& url) {
    return url.scheme == "http" || url.scheme == "https";
}

bool same_origin(const Url& a, const Url& b) {
    return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

std::string origin_only(Url url) {
    url.username.clear();
    url.password.clear();
    url.path.assign(1, '/');
    url.query.reset();
    url.fragment.reset();
    return url.href();
}

// Hosts the URL parser gives as addresses: dotted IPv4 or bracketed IPv6.
bool is_address(const std::string& host) {
    if (host.starts_with('[')) return true;
    return !host.empty() && host.find_first_not_of("0123456789.") == std::string::npos;
}

}  // namespace

std::optional<std::string> referrer_for(std::string_view page, std::string_view target) {
    auto from = parse_url(page);
    const auto to = parse_url(target);
    if (!from || !to || !is_http(*from)) return std::nullopt;
    if (same_origin(*from, *to)) {
        Url full = std::move(from).value();
        full.username.clear();
        full.password.clear();
        full.fragment.reset();
        std::string referrer = full.href();
        // Measured after credentials and fragment are gone, so a long fragment does not shorten
        // the Referer.
        if (referrer.size() <= kMaxReferrerLength) return referrer;
        return origin_only(std::move(full));
    }
    if (from->scheme == "https" && to->scheme != "https") return std::nullopt;
    return origin_only(std::move(from).value());
}

bool same_site(std::string_view page, std::string_view target,
               const RegistrableDomain& registrable_domain) {
    const auto from = parse_url(page);
    const auto to = parse_url(target);
    if (!from || !to || !is_http(*from) || from->scheme != to->scheme) return false;
    if (!from->host || !to->host) return false;
    const auto site_of = [&](const std::string& host) {
        if (is_address(host)) return host;
        return registrable_domain(host).value_or(host);
    };
    return site_of(*from->host) == site_of(*to->host);
}

std::string cookie_store_url(std::string_view url) {
    auto parsed = parse_url(url);
    if (!parsed) return std::string(url);
    parsed->port.reset();
    parsed->username.clear();
    parsed->password.clear();
    parsed->query.reset();
    parsed->fragment.reset();
    return parsed->href();
}

std::string navigation_cookie_header(const std::vector<StoredCookie>& cookies, bool same_site) {
    std::string header;
    for (const StoredCookie& cookie : cookies) {
        if (cookie.same_site == SameSitePolicy::Strict && !same_site) continue;
        // Testing the header and not the index keeps a skipped first cookie from leaving a stray
        // separator: "a=1" and a nameless "x" give "a=1; x".
        if (!header.empty()) header += "; ";
        if (!cookie.name.empty()) header += cookie.name + '=';
        header += cookie.value;
    }
    return header;
}

}  // namespace halvik
