#include "util/web/origin_access.h"

#include <gtest/gtest.h>

namespace halvik {
namespace {

const std::vector<RemoteBridgeGrant> kGrants{
    {"excalidraw.com", {"vorn"}, true, {}},
    {"127.0.0.1", {"vorn"}, true, {"window-state"}},
};

TEST(OriginAccess, DecidesFromOriginAndWindow) {
    struct Case {
        const char* origin;
        const char* window;
        bool page_api;
        bool all_services;
    };
    const Case cases[] = {
        {"https://excalidraw.com", "vorn", true, false},
        {"https://excalidraw.com:8443", "vorn", true, false},
        {"https://excalidraw.com", "other", false, false},
        {"https://sub.excalidraw.com", "vorn", false, false},
        {"https://excalidraw.com.evil.net", "vorn", false, false},
        {"https://EXCALIDRAW.COM", "vorn", false, false},  // origins arrive lower-cased
        {"http://excalidraw.com", "vorn", false, false},   // in the clear: anyone could write it
        {"ws://excalidraw.com", "vorn", false, false},
        {"http://127.0.0.1:8080", "vorn", true, false},
        {"http://127.0.0.1.evil.net", "vorn", false, false},
        {"null", "vorn", false, false},
        {"", "vorn", false, false},
        {"https://", "vorn", false, false},
        {"https://excalidraw.com/path", "vorn", false, false},
        {"https://user@excalidraw.com", "vorn", false, false},
        {"https://excalidraw.com:99999", "vorn", false, false},
        {"halvik://localhost", "vorn", true, true},
        {"halvik://localhost", "other", true, true},
    };
    for (const auto& c : cases) {
        const auto access = bridge_access(c.origin, c.window, "halvik", kGrants);
        EXPECT_EQ(access.page_api, c.page_api) << c.origin << " in " << c.window;
        EXPECT_EQ(access.all_services, c.all_services) << c.origin << " in " << c.window;
    }
}

TEST(OriginAccess, ServicesOnlyAsGranted) {
    EXPECT_FALSE(bridge_access("https://excalidraw.com", "vorn", "halvik", kGrants)
                     .allows_service("window-state"));
    const auto loopback = bridge_access("http://127.0.0.1:1234", "vorn", "halvik", kGrants);
    EXPECT_TRUE(loopback.allows_service("window-state"));
    EXPECT_FALSE(loopback.allows_service("oauth"));
    EXPECT_TRUE(
        bridge_access("halvik://localhost", "vorn", "halvik", kGrants).allows_service("oauth"));
}

TEST(OriginAccess, ParsesIpv6AndPorts) {
    const auto v6 = parse_origin("http://[::1]:3000");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host, "[::1]");
    EXPECT_EQ(v6->port, 3000u);
    EXPECT_FALSE(parse_origin("http://::1"));
    EXPECT_FALSE(parse_origin("http://host:"));
    EXPECT_FALSE(parse_origin("http://[::1"));
}

}  // namespace
}  // namespace halvik

namespace halvik {
namespace {

TEST(OriginAccess, OriginOfDocumentAddresses) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://excalidraw.com/#room=1", "https://excalidraw.com"},
        {"https://Excalidraw.COM:443/a", "https://excalidraw.com"},
        {"http://127.0.0.1:8080/page?x", "http://127.0.0.1:8080"},
        {"http://[::1]:3000/", "http://[::1]:3000"},
        {"halvik://localhost/index.html", "halvik://localhost"},
        {"about:blank", ""},
        {"data:text/html,hi", ""},
        {"file:///tmp/x.html", ""},
        {"not a url", ""},
        {"", ""},
    };
    for (const auto& [url, expected] : cases) {
        const auto origin = origin_of_url(url);
        EXPECT_EQ(origin ? origin->serialized() : std::string(), expected) << url;
    }
}

}  // namespace
}  // namespace halvik
