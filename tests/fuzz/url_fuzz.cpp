// The URL parser that decides whether the address a browser handed back to the sign-in listener
// is a URL. Any bytes parse or are refused with one of the parser's fixed texts; a parsed URL's
// href parses again to the same URL, so what the page receives is stable.
#include <algorithm>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "util/web/url.h"

namespace {

constexpr std::string_view kFailures[] = {
    "relative URL without a base",
    "empty host",
    "invalid port number",
    "invalid IPv4 address",
    "invalid IPv6 address",
    "invalid domain character",
    "invalid international domain name",
};

bool same_url(const halvik::Url& a, const halvik::Url& b) {
    return a.scheme == b.scheme && a.username == b.username && a.password == b.password &&
           a.host == b.host && a.port == b.port && a.path == b.path &&
           a.opaque_path == b.opaque_path && a.query == b.query && a.fragment == b.fragment;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto url = halvik::parse_url(halvik::fuzz::as_text(data, size));
    if (!url) {
        FUZZ_CHECK(std::find(std::begin(kFailures), std::end(kFailures), url.error()) !=
                   std::end(kFailures));
        return 0;
    }
    const std::string href = url->href();
    const auto again = halvik::parse_url(href);
    if (!again)
        std::fprintf(stderr, "href %s is refused: %s\n", href.c_str(), again.error().c_str());
    FUZZ_CHECK(again.ok());
    if (again->href() != href)
        std::fprintf(stderr, "href %s parses to %s\n", href.c_str(), again->href().c_str());
    FUZZ_CHECK(again->href() == href);
    FUZZ_CHECK(same_url(*url, *again));
    return 0;
}
