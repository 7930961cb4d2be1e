// What the packer reads from a site to find its icon: the page's link elements and the web app
// manifest. Any bytes give a list, and every address in it parses again and is one the packer
// may fetch: https for an https site, http or https for an http one.
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "pack/icon_links.h"

namespace {

void check_fetchable(const std::vector<std::string>& urls, halvik::pack::IconSchemes schemes) {
    for (const std::string& url : urls) {
        const auto parsed = halvik::parse_url(url);
        FUZZ_CHECK(parsed && parsed->href() == url);
        const bool https = parsed->scheme == "https";
        const bool http = parsed->scheme == "http";
        FUZZ_CHECK(https || (http && schemes == halvik::pack::IconSchemes::HttpAndHttps));
    }
}

void check_site(std::string_view text, const char* site) {
    const auto base = halvik::parse_url(site);
    FUZZ_CHECK(base);
    const halvik::pack::IconSchemes schemes = halvik::pack::icon_schemes_for(*base);
    const halvik::pack::PageIcons page = halvik::pack::icons_of_page(text, *base, schemes);
    if (page.manifest) check_fetchable({*page.manifest}, schemes);
    check_fetchable(page.touch_icons, schemes);
    check_fetchable(page.icons, schemes);
    check_fetchable(halvik::pack::icons_of_manifest(text, *base, schemes), schemes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = halvik::fuzz::as_text(data, size);
    check_site(text, "https://example.com/app/index.html");
    check_site(text, "http://example.com/app/index.html");
    return 0;
}
