#include "app/invoke/curl_address.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "util/web/request_address.h"

namespace halvik {
namespace {

// The full address libcurl holds.
std::string held(CURLU* url) {
    char* text = nullptr;
    if (curl_url_get(url, CURLUPART_URL, &text, 0) != CURLUE_OK) return "<none>";
    std::string copy(text);
    curl_free(text);
    return copy;
}

TEST(CurlAddress, HandsOverTheParsersSerializationAsItIs) {
    const char* const addresses[] = {
        "http://127.0.0.1:8001/x",
        "https://xn--bcher-kva.example/a/b?c=d",
        "http://[::ffff:7f00:3]:8003/",
        "http://0.0.0.0/",
        "http://example.org./%7Ba,b%7D[1-2]?{c}[3]|^`",
        "http://127.0.0.1/%zz?%zz%2e",
        "https://a_b.example:8443/r%C3%A9sum%C3%A9",
    };
    for (const char* text : addresses) {
        SCOPED_TRACE(text);
        auto address = parse_url(text);
        ASSERT_TRUE(address.ok()) << address.error();
        const auto url = curl_url_for(*address);
        ASSERT_TRUE(url.ok()) << url.error();
        EXPECT_EQ(held(url->get()), request_text(*address));
    }
}

// Addresses the URL parser never gives, built by hand: what libcurl would read as something else
// is caught, whatever let it through.
TEST(CurlAddress, RefusesWhatLibcurlReadsAsAnotherAddress) {
    const auto address = [](std::string host, std::string path = "/x") {
        Url url;
        url.scheme = "http";
        url.host = std::move(host);
        url.path = std::move(path);
        return url;
    };
    const Url cases[] = {
        address("127.0.0.1:8001\\@127.0.0.3"),  // user and password, and another host
        address("127.0.0.%33"),                 // decoded
        address("0x7f.1"),                      // normalised to 127.0.0.1
        address("127.0.0.1:99"),                // a port
        address("[fe80::1%25eth0]"),            // a zone id
        address("127.0.0.+3"),                  // refused outright
        address("example.org", "/a b"),         // refused outright
    };
    for (const Url& url : cases) {
        SCOPED_TRACE(url.href());
        const auto handed = curl_url_for(url);
        EXPECT_FALSE(handed.ok()) << held(handed->get());
    }
}

}  // namespace
}  // namespace halvik
