// The addresses a download, its redirects and the packer request: any bytes, as an address or as
// a Location against a fixed request, are refused or give an http(s) address without credentials
// whose text reads back as the very same address, so the text the HTTP client gets and the
// address the cookies were chosen for can never part.
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "util/web/request_address.h"

namespace {

void check(const halvik::Result<halvik::Url>& address) {
    if (!address) return;
    FUZZ_CHECK(address->scheme == "http" || address->scheme == "https");
    FUZZ_CHECK(address->host && !address->host->empty());
    FUZZ_CHECK(address->username.empty() && address->password.empty());
    const std::string text = halvik::request_text(*address);
    const auto again = halvik::request_address(text);
    if (!again) std::fprintf(stderr, "%s is refused: %s\n", text.c_str(), again.error().c_str());
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(halvik::request_text(*again) == text);
    FUZZ_CHECK(again->host == address->host && again->port == address->port);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = halvik::fuzz::as_text(data, size);
    check(halvik::request_address(text));
    static const halvik::Url base =
        halvik::parse_url("https://app.example:8443/dir/page?q=1#top").value();
    check(halvik::redirect_address(base, text));
    return 0;
}
