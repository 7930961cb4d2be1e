// What the packer reads from a site to find its icon: the page's link elements and the web app
// manifest. Any bytes give a list, and every address in it is an https URL that parses again.
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "pack/icon_links.h"

namespace {

void check_https(const std::vector<std::string>& urls) {
    for (const std::string& url : urls) {
        const auto parsed = halvik::parse_url(url);
        FUZZ_CHECK(parsed && parsed->scheme == "https" && parsed->href() == url);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = halvik::fuzz::as_text(data, size);
    const auto base = halvik::parse_url("https://example.com/app/index.html");
    FUZZ_CHECK(base);
    const halvik::pack::PageIcons page = halvik::pack::icons_of_page(text, *base);
    if (page.manifest) check_https({*page.manifest});
    check_https(page.touch_icons);
    check_https(page.icons);
    check_https(halvik::pack::icons_of_manifest(text, *base));
    return 0;
}
