#include "util/web/url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvik {
namespace {

struct Valid {
    const char* input;
    const char* href;
};

struct Invalid {
    const char* input;
    const char* error;
};

void expect_hrefs(const std::vector<Valid>& cases) {
    for (const auto& [input, href] : cases) {
        const auto url = parse_url(input);
        ASSERT_TRUE(url.ok()) << input << ": " << url.error();
        EXPECT_EQ(url->href(), href) << input;
        // A serialized URL reads back as itself.
        const auto again = parse_url(url->href());
        ASSERT_TRUE(again.ok()) << href << ": " << again.error();
        EXPECT_EQ(again->href(), href) << input;
    }
}

TEST(Url, ParsesTheUrlStandardsExamples) {
    expect_hrefs({
        {"https:example.org", "https://example.org/"},
        {"https://////example.com///", "https://example.com///"},
        {"https://example.com/././foo", "https://example.com/foo"},
        {"hello:world", "hello:world"},
        {"file:///C|/demo", "file:///C:/demo"},
        {"file://loc%61lhost/", "file:///"},
        {"https://user:password@example.org/", "https://user:password@example.org/"},
        {"https://example.org/foo bar", "https://example.org/foo%20bar"},
        {"https://EXAMPLE.com/../x", "https://example.com/x"},
        {"https://example.com:0/", "https://example.com:0/"},
        {"https://example/%?%#%", "https://example/%?%#%"},
        {"https://example/%25?%25#%25", "https://example/%25?%25#%25"},
        {"web+demo:/.//not-a-host/", "web+demo:/.//not-a-host/"},
        {"web+demo:/path/..//not-a-host/", "web+demo:/.//not-a-host/"},
        {"https://faß.ExAmPlE/", "https://xn--fa-hia.example/"},
        {"https://example%2Ecom/", "https://example.com/"},
        {"https://[1:0::]/", "https://[1::]/"},
        {"https://[::ffff:192.0.2.128]/", "https://[::ffff:c000:280]/"},
    });
}

TEST(Url, NormalisesSchemeAuthorityAndDefaultPorts) {
    expect_hrefs({
        {"HTTP://EXAMPLE.COM", "http://example.com/"},
        {"https://example.com:443/", "https://example.com/"},
        {"http://example.com:443/", "http://example.com:443/"},
        {"http://h:0080/", "http://h/"},
        {"http://h:/", "http://h/"},
        {"http://example.com:65535", "http://example.com:65535/"},
        {"ws://h:80/", "ws://h/"},
        {"wss://h:443", "wss://h/"},
        {"ftp://h:21/", "ftp://h/"},
        {"ftp://h:22/", "ftp://h:22/"},
        {"non-special://host:1/p", "non-special://host:1/p"},
        {"sc://h:80/", "sc://h:80/"},
        // Special schemes take any run of slashes and backslashes before the host.
        {"http:/example.com", "http://example.com/"},
        {"http:///example.com", "http://example.com/"},
        {"http:\\\\example.com\\a\\b", "http://example.com/a/b"},
        // Credentials: the last "@" ends them, the first ":" splits them, empty ones vanish.
        {"http://a@b@c/", "http://a%40b@c/"},
        {"http://user:pa:ss@h/", "http://user:pa%3Ass@h/"},
        {"http://:@h/", "http://h/"},
        {"http://u:@h/", "http://u@h/"},
        {"https://user:pa ss@host/p a t h?q u#f r",
         "https://user:pa%20ss@host/p%20a%20t%20h?q%20u#f%20r"},
    });
}

TEST(Url, ParsesIpv4AddressesInEveryNotation) {
    expect_hrefs({
        {"http://0x7f.1", "http://127.0.0.1/"},
        {"http://4294967295", "http://255.255.255.255/"},
        {"http://0300.0250.0.1", "http://192.168.0.1/"},
        {"http://192.168.257", "http://192.168.1.1/"},
        {"http://1.0x10000", "http://1.1.0.0/"},
        {"http://1.2.3.4.", "http://1.2.3.4/"},
        {"http://0x", "http://0.0.0.0/"},
        {"http://%31%32%37.0.0.1", "http://127.0.0.1/"},
        {"http://１２７.０.０.１/", "http://127.0.0.1/"},
        // Not ending in a number: a domain, however numeric it starts.
        {"http://1.2.3.4.example", "http://1.2.3.4.example/"},
        {"http://09.example", "http://09.example/"},
    });
}

TEST(Url, ParsesAndCompressesIpv6Addresses) {
    expect_hrefs({
        {"http://[::1]:80", "http://[::1]/"},
        {"http://[0:0:0:0:0:0:0:1]", "http://[::1]/"},
        {"http://[::]", "http://[::]/"},
        {"http://[ABCD::]", "http://[abcd::]/"},
        {"http://[1:0:0:2:0:0:0:3]", "http://[1:0:0:2::3]/"},       // the longest run
        {"http://[1:0:0:2:0:0:3:4]", "http://[1::2:0:0:3:4]/"},     // the first of equal runs
        {"http://[1:2:3:4:5:6:7:0]", "http://[1:2:3:4:5:6:7:0]/"},  // one zero stays
        {"http://[::127.0.0.1]", "http://[::7f00:1]/"},
        {"sc://[::1]/", "sc://[::1]/"},
    });
}

TEST(Url, MapsInternationalDomainNames) {
    expect_hrefs({
        {"http://faß.de", "http://xn--fa-hia.de/"},  // non-transitional: ß is kept
        {"http://münchen.de", "http://xn--mnchen-3ya.de/"},
        {"http://%C3%BC.de", "http://xn--tda.de/"},
        {"http://ß。de", "http://xn--zca.de/"},
        {"http://ＥＸＡＭＰＬＥ.com", "http://example.com/"},
        {"http://XN--FA-HIA.de", "http://xn--fa-hia.de/"},
        // ASCII labels are only lower-cased, even beside an international one.
        {"http://a_b.example", "http://a_b.example/"},
        {"http://-a.ß", "http://-a.xn--zca/"},
    });
}

TEST(Url, ResolvesDotSegmentsAndEncodesEachComponent) {
    expect_hrefs({
        {"http://example.com/a/./b/../c", "http://example.com/a/c"},
        {"http://example.com/a/%2e%2E/b", "http://example.com/b"},
        {"http://example.com/a/..", "http://example.com/"},
        {"http://example.com/a/.", "http://example.com/a/"},
        {"http://example.com/..", "http://example.com/"},
        {"sc://h/a/../../b", "sc://h/b"},
        {"http://example.com/ä?ä#ä", "http://example.com/%C3%A4?%C3%A4#%C3%A4"},
        {"http://example.com/{}`", "http://example.com/%7B%7D%60"},
        {"http://example.com/?a=\"<>`{}#x`\" <>",
         "http://example.com/?a=%22%3C%3E`{}#x%60%22%20%3C%3E"},
        // The apostrophe is encoded in the queries of special schemes only.
        {"http://h/?'", "http://h/?%27"},
        {"sc://h/?'", "sc://h/?'"},
        {"http://h/?#", "http://h/?#"},
    });
}

TEST(Url, KeepsOpaquePathsAndHostsOfOtherSchemes) {
    expect_hrefs({
        {"mailto:a@b", "mailto:a@b"},
        {"javascript:alert(1)", "javascript:alert(1)"},
        {"data:text/plain,hi there", "data:text/plain,hi there"},
        {"mailto:ä b", "mailto:%C3%A4 b"},
        {"sc:\\a\\b", "sc:\\a\\b"},
        {"sc:", "sc:"},
        {"sc:/", "sc:/"},
        {"sc://", "sc://"},
        {"sc://h", "sc://h"},
        {"sc://%zz/", "sc://%zz/"},
        {"sc://ホスト/", "sc://%E3%83%9B%E3%82%B9%E3%83%88/"},
        {"sc://EXAMPLE/", "sc://EXAMPLE/"},
    });
}

TEST(Url, ParsesFileUrls) {
    expect_hrefs({
        {"file:///etc/passwd", "file:///etc/passwd"},
        {"file:foo", "file:///foo"},
        {"file:", "file:///"},
        {"file://host/share", "file://host/share"},
        {"file://LOCALHOST/x", "file:///x"},
        {"file:\\\\h\\p", "file://h/p"},
        {"file://C:/x", "file:///C:/x"},
        {"file:///C:/..", "file:///C:/"},
    });
}

TEST(Url, DropsTabsNewlinesAndSurroundingControls) {
    expect_hrefs({
        {"ht\ttp://exa\nmple.com/a\rb", "http://example.com/ab"},
        {"  \x01http://example.com/ \x1f", "http://example.com/"},
        {"\t https://example.com/?q#f \n", "https://example.com/?q#f"},
    });
}

TEST(Url, RefusesWithTheParsersErrorTexts) {
    const Invalid cases[] = {
        {"foo", "relative URL without a base"},
        {"", "relative URL without a base"},
        {"   ", "relative URL without a base"},
        {"//example.com", "relative URL without a base"},
        {"/path", "relative URL without a base"},
        {"1http://x", "relative URL without a base"},
        {"ht tp://x", "relative URL without a base"},
        {"http://", "empty host"},
        {"http:///", "empty host"},
        {"http://user@/", "empty host"},
        {"http://:80/", "empty host"},
        {"sc://:1/", "empty host"},
        {"sc://@/", "empty host"},
        {"http://%C2%AD/", "empty host"},  // a soft hyphen maps to nothing
        {"http://example.com:65536", "invalid port number"},
        {"https://example.com:65536/", "invalid port number"},
        {"http://example.com:8a", "invalid port number"},
        {"http://example.com:-1", "invalid port number"},
        {"http://example.com:99999999999999999999", "invalid port number"},
        {"sc://h:x/", "invalid port number"},
        {"http://1.2.3.4.5", "invalid IPv4 address"},
        {"http://1.2.3.256", "invalid IPv4 address"},
        {"http://256.1.1.1", "invalid IPv4 address"},
        {"http://4294967296", "invalid IPv4 address"},
        {"http://0x100000000", "invalid IPv4 address"},
        {"http://1.2.3.08", "invalid IPv4 address"},
        {"http://foo.09", "invalid IPv4 address"},
        {"http://foo.0x", "invalid IPv4 address"},
        {"http://1..2", "invalid IPv4 address"},
        {"http://[1::2::3]", "invalid IPv6 address"},
        {"http://[::1", "invalid IPv6 address"},
        {"http://[::1]x", "invalid IPv6 address"},
        {"http://[]", "invalid IPv6 address"},
        {"http://[1:2:3:4:5:6:7:8:9]", "invalid IPv6 address"},
        {"http://[1:2:3:4:5:6:7]", "invalid IPv6 address"},
        {"http://[12345::]", "invalid IPv6 address"},
        {"http://[:1]", "invalid IPv6 address"},
        {"http://[1:]", "invalid IPv6 address"},
        {"http://[::1.2.3]", "invalid IPv6 address"},
        {"http://[::1.2.3.256]", "invalid IPv6 address"},
        {"http://[::01.2.3.4]", "invalid IPv6 address"},
        {"http://[1:2:3:4:5:6:7:1.2.3.4]", "invalid IPv6 address"},
        {"https://[www.example.com]/", "invalid IPv6 address"},
        {"sc://[x]/", "invalid IPv6 address"},
        {"http://exa mple.com", "invalid domain character"},
        {"https://ex ample.org/", "invalid domain character"},
        {"http://a<b", "invalid domain character"},
        {"http://a^b", "invalid domain character"},
        {"http://a%25b", "invalid domain character"},
        {"http://%zz%66%a.com", "invalid domain character"},
        {"http://a%00b", "invalid domain character"},
        {"http://a%7Fb", "invalid domain character"},
        {"http://ex ample.ß", "invalid domain character"},
        {"http://a<ß.de", "invalid domain character"},  // in the label libidn2 sees
        {"http://ß%25.de", "invalid domain character"},
        {"http://＜.com", "invalid domain character"},  // maps to "<"
        {"sc://a b/", "invalid domain character"},
        {"sc://a^b", "invalid domain character"},
        {"sc://h\\a", "invalid domain character"},
        {"http://xn--a.com", "invalid international domain name"},
        {"http://xn--", "invalid international domain name"},
        {"http://a\u200Cb.de", "invalid international domain name"},  // ZWNJ out of context
        {"http://%FF.de", "invalid international domain name"},       // not UTF-8
    };
    for (const auto& [input, error] : cases) {
        const auto url = parse_url(input);
        ASSERT_FALSE(url.ok()) << input << " gave " << url->href();
        EXPECT_EQ(url.error(), error) << input;
    }
}

TEST(Url, ExposesEachComponentSerialized) {
    const auto url = parse_url("HTTPS://us%65r:pa ss@Host.Example:8443/a/../b c?q=1 2#frag ment");
    ASSERT_TRUE(url.ok()) << url.error();
    EXPECT_EQ(url->scheme, "https");
    EXPECT_EQ(url->username, "us%65r");
    EXPECT_EQ(url->password, "pa%20ss");
    EXPECT_EQ(url->host, "host.example");
    EXPECT_EQ(url->port, 8443);
    EXPECT_EQ(url->path, "/b%20c");
    EXPECT_FALSE(url->opaque_path);
    EXPECT_EQ(url->query, "q=1%202");
    EXPECT_EQ(url->fragment, "frag%20ment");

    const auto bare = parse_url("http://h");
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ(bare->port, std::nullopt);
    EXPECT_EQ(bare->path, "/");
    EXPECT_EQ(bare->query, std::nullopt);
    EXPECT_EQ(bare->fragment, std::nullopt);

    const auto mail = parse_url("mailto:a@b?subject=x");
    ASSERT_TRUE(mail.ok());
    EXPECT_EQ(mail->host, std::nullopt);
    EXPECT_TRUE(mail->opaque_path);
    EXPECT_EQ(mail->path, "a@b");
    EXPECT_EQ(mail->query, "subject=x");

    const auto file = parse_url("file:///p");
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file->host, "");

    const auto no_authority = parse_url("sc:/p");
    ASSERT_TRUE(no_authority.ok());
    EXPECT_EQ(no_authority->host, std::nullopt);
    EXPECT_FALSE(no_authority->opaque_path);
}

}  // namespace
}  // namespace halvik
