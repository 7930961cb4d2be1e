#include "shell/notification_origins.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace halvik::shell {
namespace {

const std::vector<RemoteBridgeGrant> kGrants{
    {"excalidraw.com", {"vorn"}, true, {}},
    {"127.0.0.1", {"vorn"}, true, {}},
    {"services.example", {"vorn"}, false, {"window-state"}},
};

TEST(NotificationOrigins, AWindowStartsAtItsLocationsOrigin) {
    struct Case {
        const char* location;
        std::optional<std::string> origin;
    };
    const Case cases[] = {
        {"https://excalidraw.com/board?id=1#x", "https://excalidraw.com"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"HTTPS://Excalidraw.COM/", "https://excalidraw.com"},
        // Relative to the packaged assets' base.
        {"index.html", "halvik://localhost"},
        {"/pages/start.html?x=1", "halvik://localhost"},
        {"", "halvik://localhost"},
        {"//other/index.html", "halvik://other"},
        // No origin of their own.
        {"data:text/html,hi", std::nullopt},
        {"about:blank", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(origin_of_location(c.location), c.origin) << c.location;
}

// Every grant's domain over https is allowed up front, and each window's start page where it
// may use the page API; whoever asks later is answered by the same grants.
TEST(NotificationOrigins, GrantedPagesAreAllowedUpFrontAndWhenTheyAsk) {
    NotificationOrigins origins(kGrants);
    const std::vector<std::string> by_grants{"https://excalidraw.com", "https://127.0.0.1",
                                             "https://services.example"};
    EXPECT_EQ(origins.allowed(), by_grants);

    origins.window_opens("vorn", "http://127.0.0.1:8080/");
    origins.window_opens("vorn", "https://excalidraw.com/");         // allowed already
    origins.window_opens("side", "http://127.0.0.1:9090/");          // not granted there
    origins.window_opens("vorn", "https://evil.example/");           // not granted at all
    origins.window_opens("vorn", "https://services.example:8443/");  // no page API
    origins.window_opens("other", "start.html");                     // packaged
    origins.window_opens("vorn", "http://127.0.0.1:8080/again");     // once
    std::vector<std::string> expected = by_grants;
    expected.insert(expected.end(), {"http://127.0.0.1:8080", "halvik://localhost"});
    EXPECT_EQ(origins.allowed(), expected);

    struct Case {
        const char* page;
        const char* window;
        bool may;
    };
    const Case cases[] = {
        {"https://excalidraw.com/board", "vorn", true},
        {"http://127.0.0.1:9090/", "vorn", true},
        {"https://excalidraw.com/board", "side", false},
        {"https://evil.example/", "vorn", false},
        {"http://excalidraw.com/", "vorn", false},
        {"https://services.example/", "vorn", false},
        {"halvik://localhost/start.html", "side", true},
        {"about:blank", "vorn", false},
        {"", "vorn", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(origins.may_notify(c.page, c.window), c.may) << c.page << " in " << c.window;
}

}  // namespace
}  // namespace halvik::shell
