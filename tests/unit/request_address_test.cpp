#include "util/web/request_address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvik {
namespace {

struct Sent {
    std::string input;
    const char* text;  // what the HTTP client is given
};

struct Refused {
    std::string input;
    const char* error;  // the whole failure text
};

void expect_sent(const Url& base, const std::vector<Sent>& cases, bool as_redirect) {
    for (const auto& [input, text] : cases) {
        SCOPED_TRACE(input);
        const auto address = as_redirect ? redirect_address(base, input) : request_address(input);
        ASSERT_TRUE(address.ok()) << address.error();
        EXPECT_EQ(request_text(*address), text);
        // The text the client gets is read back as the very address the cookies were chosen for.
        const auto again = request_address(request_text(*address));
        ASSERT_TRUE(again.ok()) << again.error();
        EXPECT_EQ(request_text(*again), text);
        EXPECT_EQ(again->host, address->host);
        EXPECT_EQ(again->port, address->port);
    }
}

void expect_refused(const Url& base, const std::vector<Refused>& cases, bool as_redirect) {
    for (const auto& [input, error] : cases) {
        SCOPED_TRACE(input);
        const auto address = as_redirect ? redirect_address(base, input) : request_address(input);
        ASSERT_FALSE(address.ok()) << request_text(*address);
        EXPECT_EQ(address.error(), error);
    }
}

Url base_url() {
    return parse_url("http://127.0.0.1:8001/dir/page?q=1#top").value();
}

constexpr const char* kControl = "it holds a control character";
constexpr const char* kBackslash = "it holds a backslash";
constexpr const char* kSpaceAround = "it starts or ends with a space";
constexpr const char* kSlashes = "its scheme is not followed by exactly two slashes";
constexpr const char* kCredentials = "it names credentials";
constexpr const char* kEscapedHost = "its host is written with percent-escapes";
constexpr const char* kOddHostName =
    "its host name holds characters other than letters, digits, \"-\", \"_\" and \".\"";

// Each row is a form some URL reader takes for another host, port or set of credentials than a
// browser does; the comment names who.
TEST(RequestAddress, RefusesFormsThatReadersDisagreeOn) {
    expect_refused(
        base_url(),
        {
            // libcurl: user "127.0.0.1", password "8001\", host 127.0.0.3.
            {"http://127.0.0.1:8001\\@127.0.0.3:8003/x", kBackslash},
            {"http://127.0.0.1:8001/\\@127.0.0.3/x", kBackslash},
            {"http:\\\\127.0.0.3/x", kBackslash},
            {"http://127.0.0.1/x?a\\b", kBackslash},
            // Browsers drop tabs and newlines anywhere; libcurl refuses them.
            {"http://127.0.0.1:8001\t@127.0.0.3/x", kControl},
            {"http://127.0.0.1/x\r\nX-Injected: 1", kControl},
            {"http://exa\nmple.org/", kControl},
            {std::string("http://127.0.0.1/a\0b", 20), kControl},
            {"http://127.0.0.1/\x7f", kControl},
            {"\x1bhttp://127.0.0.1/", kControl},
            {" http://127.0.0.1/", kSpaceAround},
            {"http://127.0.0.1/ ", kSpaceAround},
            // Browsers take any number of slashes, or none, for "//".
            {"http:127.0.0.3/x", kSlashes},
            {"http:/127.0.0.3/x", kSlashes},
            {"http:///127.0.0.3/x", kSlashes},
            {"HTTP:////127.0.0.3/x", kSlashes},
            // Credentials, also those only an earlier "@" or an escape makes.
            {"http://user:pass@127.0.0.3/x", kCredentials},
            {"http://127.0.0.1:8001@127.0.0.3:8003/x", kCredentials},
            {"http://@127.0.0.3/x", kCredentials},
            {"http://:@127.0.0.3/x", kCredentials},
            {"http://a%40b@127.0.0.3/", kCredentials},
            {"http://127.0.0.1%2f@127.0.0.3/", kCredentials},
            // Escaped host bytes: browsers decode them, other readers do not or do otherwise.
            {"http://127.0.0.%33:8003/x", kEscapedHost},
            {"http://ex%61mple.org/", kEscapedHost},
            // Host names no resolver takes, which libcurl refuses or reads as an address.
            {"http://127.0.0.+3/x", kOddHostName},
            {"http://127.0.0.1;x:8001/y", kOddHostName},
            {"http://a{b}.example/", kOddHostName},
            {"http://a*.example/", kOddHostName},
            {"http://a,b.example/", kOddHostName},
        },
        false);
}

TEST(RequestAddress, RefusesWhatIsNoHttpAddressInTheParsersWords) {
    expect_refused(base_url(),
                   {
                       {"", "relative URL without a base"},
                       {"//127.0.0.3/x", "relative URL without a base"},
                       {"/x", "relative URL without a base"},
                       {"http://", "empty host"},
                       {"http://:8001/", "empty host"},
                       {"http://127.0.0.1:65536/", "invalid port number"},
                       {"http://127.0.0.1:+8001/", "invalid port number"},
                       {"http://127.0.0.1:-1/", "invalid port number"},
                       {"http://127.0.0.1:80 /", "invalid port number"},
                       {"http://127.0.0.1:8001,127.0.0.3:8003/", "invalid port number"},
                       {"http://[::1%25lo]:8001/", "invalid IPv6 address"},
                       {"http://[fe80::1%eth0]/", "invalid IPv6 address"},
                       {"http://[127.0.0.3]/", "invalid IPv6 address"},
                       {"http://4294967296/", "invalid IPv4 address"},
                       {"http://127.0.0.08/", "invalid IPv4 address"},
                       {"http://1.2.3.4.5/", "invalid IPv4 address"},
                       {"http://exa mple.org/", "invalid domain character"},
                       {"http://a<b/", "invalid domain character"},
                       {"http://xn--a.com/", "invalid international domain name"},
                       {"file:///etc/passwd", "it is not an http or https address"},
                       {"ftp://127.0.0.1/x", "it is not an http or https address"},
                       {"javascript:alert(1)", "it is not an http or https address"},
                       {"mailto:a@127.0.0.3", "it is not an http or https address"},
                       {"ws://127.0.0.1/", "it is not an http or https address"},
                   },
                   false);
}

// What a browser only normalises reaches the host the browser reaches, under the name it uses.
TEST(RequestAddress, SendsTheNormalisedFormOfWhatBrowsersNormalise) {
    expect_sent(
        base_url(),
        {
            {"http://127.0.0.1:8001/x", "http://127.0.0.1:8001/x"},
            {"https://example.org", "https://example.org/"},
            {"HTTP://EXAMPLE.org:80/X", "http://example.org/X"},
            {"https://example.org:443/", "https://example.org/"},
            {"http://example.org:0080/", "http://example.org/"},
            {"http://example.org:08001/", "http://example.org:8001/"},
            {"http://example.org:/", "http://example.org/"},
            // IPv4 in every spelling browsers accept (libcurl reads "0x" as a name).
            {"http://2130706435:8003/x", "http://127.0.0.3:8003/x"},
            {"http://0x7f.1/x", "http://127.0.0.1/x"},
            {"http://127.1/x", "http://127.0.0.1/x"},
            {"http://0177.0.0.1/x", "http://127.0.0.1/x"},
            {"http://127.0.0.1./x", "http://127.0.0.1/x"},
            {"http://0x/", "http://0.0.0.0/"},
            {"http://[::FFFF:127.0.0.3]:8003/", "http://[::ffff:7f00:3]:8003/"},
            {"http://[0:0::1]/", "http://[::1]/"},
            // International names, fullwidth digits and ideographic full stops.
            {"http://bücher.example/", "http://xn--bcher-kva.example/"},
            {"http://１２７.０.０.３/", "http://127.0.0.3/"},
            {"http://127。0。0。3/", "http://127.0.0.3/"},
            {"http://example.org./", "http://example.org./"},
            {"http://a_b.example/", "http://a_b.example/"},
            // The path, query and fragment cannot move the host; they are sent as a
            // browser sends them.
            {"http://127.0.0.1:8001#@127.0.0.3:8003/x", "http://127.0.0.1:8001/"},
            {"http://127.0.0.1:8001?@127.0.0.3:8003/x", "http://127.0.0.1:8001/?@127.0.0.3:8003/x"},
            {"http://127.0.0.1/a b?c d", "http://127.0.0.1/a%20b?c%20d"},
            {"http://127.0.0.1/a/%2e%2E/b/./%2e/c", "http://127.0.0.1/b/c"},
            {"http://127.0.0.1/a/../../x", "http://127.0.0.1/x"},
            {"http://127.0.0.1/résumé?ü", "http://127.0.0.1/r%C3%A9sum%C3%A9?%C3%BC"},
            {"http://127.0.0.1/{a,b}[1-2]?{c}[3]", "http://127.0.0.1/%7Ba,b%7D[1-2]?{c}[3]"},
            {"http://127.0.0.1/x?", "http://127.0.0.1/x?"},
            {"http://127.0.0.1/%zz?%zz", "http://127.0.0.1/%zz?%zz"},
            {"http://127.0.0.1/x#frag", "http://127.0.0.1/x"},
        },
        false);
}

TEST(RedirectAddress, ResolvesAgainstTheRequestAsBrowsersDo) {
    expect_sent(base_url(),
                {
                    {"http://127.0.0.3:8003/x", "http://127.0.0.3:8003/x"},
                    {"https://example.org", "https://example.org/"},
                    {"//127.0.0.3:8003/x", "http://127.0.0.3:8003/x"},
                    {"/x", "http://127.0.0.1:8001/x"},
                    {"/@127.0.0.3/x", "http://127.0.0.1:8001/@127.0.0.3/x"},
                    {"x", "http://127.0.0.1:8001/dir/x"},
                    {"x/../../y", "http://127.0.0.1:8001/y"},
                    {"@127.0.0.3/x", "http://127.0.0.1:8001/dir/@127.0.0.3/x"},
                    {"./127.0.0.3:8003/x", "http://127.0.0.1:8001/dir/127.0.0.3:8003/x"},
                    {"?r=2", "http://127.0.0.1:8001/dir/page?r=2"},
                    {"#next", "http://127.0.0.1:8001/dir/page?q=1"},
                    {"", "http://127.0.0.1:8001/dir/page?q=1"},
                    {"a b", "http://127.0.0.1:8001/dir/a%20b"},
                    {"%2e%2e/x", "http://127.0.0.1:8001/x"},
                },
                true);
    const Url https = parse_url("https://example.org/a/b").value();
    expect_sent(https, {{"//127.0.0.3/x", "https://127.0.0.3/x"}, {"c", "https://example.org/a/c"}},
                true);
}

TEST(RedirectAddress, HoldsTheLocationToTheSameRule) {
    expect_refused(base_url(),
                   {
                       {"http://127.0.0.1:8001\\@127.0.0.3:8003/x", kBackslash},
                       // Browsers read "/\" and "\\" as "//": another host.
                       {"/\\127.0.0.3:8003/x", kBackslash},
                       {"\\\\127.0.0.3:8003/x", kBackslash},
                       {"x\\y", kBackslash},
                       {"/x\ty", kControl},
                       {"//127.0.0.1:8001@127.0.0.3:8003/x", kCredentials},
                       {"http://user@127.0.0.3/x", kCredentials},
                       {"///127.0.0.3/x", kSlashes},
                       // Browsers read these as relative to the request; libcurl as a host.
                       {"http:/127.0.0.3/x", kSlashes},
                       {"http:127.0.0.3/x", kSlashes},
                       {"//127.0.0.%33/x", kEscapedHost},
                       {"file:///etc/passwd", "it is not an http or https address"},
                       {"data:text/plain,x", "it is not an http or https address"},
                       {"//", "empty host"},
                   },
                   true);
}

}  // namespace
}  // namespace halvik
