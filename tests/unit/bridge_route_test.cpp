/*
 * Checks the decisions behind the bridge: reading a request header, then choosing from origin,
 * window, kind and name where the request goes. The functions under test get all they need as
 * arguments, so there are no fakes, only tables of input and expected route. The last test ties
 * route_request() to serves_payloads(): a frame the latter turns down must not be given a route
 * that needs a payload.
 */
#include "shell/bridge_route.h"

#include <gtest/gtest.h>

namespace halvik::shell {
namespace {

using Kind = BridgeRoute::Kind;

// The first grant opens the commands and page API but no service; the second is the reverse, one
// service and nothing else. Both hold only in the window "vorn".
const std::vector<RemoteBridgeGrant> kGrants{
    {"excalidraw.com", {"vorn"}, true, {}},
    {"127.0.0.1", {"vorn"}, false, {"window-state"}},
};

TEST(BridgeRoute, ParsesHeaders) {
    // The id comes back as its digits, not as a number, ready to be pasted into a reply. The next
    // check takes it up to 18446744073709551615, the largest 64-bit value, with the members in
    // another order.
    EXPECT_EQ(parse_request_header(R"({"id":7,"kind":"invoke","name":"download_file"})"),
              (RequestHeader{"7", "invoke", "download_file"}));
    // Members the page's half does not write are skipped, whatever they hold.
    EXPECT_EQ(parse_request_header(
                  R"( {"origin":{"a":[1]},"name":"x","kind":"window","id":18446744073709551615} )"),
              (RequestHeader{"18446744073709551615", "window", "x"}));
    // The id must be written as whole digits: 1e2 is refused though it equals 100, and 2^64
    // because it overflows. A repeated id is refused instead of letting one win, and broken JSON
    // counts even inside a member that would be skipped.
    for (const char* broken : {
             "",
             "[]",
             "null",
             R"({"id":"7","kind":"invoke","name":"x"})",
             R"({"id":-1,"kind":"invoke","name":"x"})",
             R"({"id":1.5,"kind":"invoke","name":"x"})",
             R"({"id":1,"kind":2,"name":"x"})",
             R"({"id":1,"kind":"invoke"})",
             R"({"id":1,"kind":"invoke","name":"x")",
             R"({"id":18446744073709551616,"kind":"invoke","name":"x"})",
             R"({"id":1e2,"kind":"invoke","name":"x"})",
             R"({"id":null,"kind":"invoke","name":"x"})",
             R"({"id":1,"kind":null,"name":"x"})",
             R"({"id":1,"kind":"invoke","name":["x"]})",
             R"({"id":1,"id":2,"kind":"invoke","name":"x"})",
             R"({"id":1,"kind":"invoke","name":"x"} {})",
             R"({"id":1,"kind":"invoke","name":"x","more":[})",
         })
        EXPECT_FALSE(parse_request_header(broken)) << broken;
}

TEST(BridgeRoute, RoutesByKindNameAndAccess) {
    struct Case {
        const char* origin;
        const char* window;
        const char* kind;
        const char* name;
        Kind route;
        const char* route_name;  // command or operation; for Refused, the reason
        // Stays empty on a refusal, even when the request named a service.
        const char* service;
    };
    const Case cases[] = {
        // The application's commands and the page API: granted pages and packaged ones.
        {"https://excalidraw.com", "vorn", "invoke", "download_file", Kind::AppCommand,
         "download_file", ""},
        {"halvik://localhost", "other", "invoke", "anything", Kind::AppCommand, "anything", ""},
        {"https://excalidraw.com", "vorn", "window", "set_fullscreen", Kind::Window,
         "set_fullscreen", ""},
        {"https://excalidraw.com", "vorn", "shell", "open", Kind::Shell, "open", ""},
        {"https://evil.example", "vorn", "invoke", "download_file", Kind::Refused,
         "this page may not invoke commands", ""},
        {"https://excalidraw.com", "other", "invoke", "download_file", Kind::Refused,
         "this page may not invoke commands", ""},
        {"null", "vorn", "window", "start_dragging", Kind::Refused,
         "this page may not use the window or shell API", ""},
        {"http://127.0.0.1:8080", "vorn", "shell", "open", Kind::Refused,
         "this page may not use the window or shell API", ""},
        // Services: "plugin:NAME|COMMAND", by the grant's list.
        {"http://127.0.0.1:8080", "vorn", "invoke", "plugin:window-state|restore_state",
         Kind::Service, "restore_state", "window-state"},
        {"http://127.0.0.1:8080", "vorn", "invoke", "plugin:oauth|start", Kind::Refused,
         "this page may not call the oauth service", ""},
        {"https://excalidraw.com", "vorn", "invoke", "plugin:window-state|restore_state",
         Kind::Refused, "this page may not call the window-state service", ""},
        {"halvik://localhost", "vorn", "invoke", "plugin:oauth|start", Kind::Service, "start",
         "oauth"},
        {"halvik://localhost", "vorn", "invoke", "plugin:oauth", Kind::Service, "", "oauth"},
        {"halvik://localhost", "vorn", "invoke", "plugin:oauth|a|b", Kind::Service, "a|b", "oauth"},
        {"halvik://localhost", "vorn", "invoke", "plugin:|start", Kind::Service, "start", ""},
        // What a frame may use is answered to everyone; unknown kinds to no one.
        {"https://evil.example", "vorn", "access", "", Kind::Access, "", ""},
        {"halvik://localhost", "vorn", "eval", "x", Kind::Refused, "unknown request", ""},
    };
    for (const auto& c : cases) {
        const auto route = route_request(RequestHeader{"1", c.kind, c.name}, c.origin, c.window,
                                         "halvik", kGrants);
        const std::string where = std::string(c.origin) + " " + c.kind + " " + c.name;
        EXPECT_EQ(route.kind, c.route) << where;
        // A refused route is judged by its reason, any other by its name; one column of the table
        // serves both.
        EXPECT_EQ(c.route == Kind::Refused ? route.reason : route.name, c.route_name) << where;
        EXPECT_EQ(route.service, c.service) << where;
    }
}

TEST(BridgeRoute, AccessAnswerCarriesWhatTheFrameMayUse) {
    const RequestHeader access{"1", "access", ""};
    EXPECT_TRUE(
        route_request(access, "https://excalidraw.com", "vorn", "halvik", kGrants).access.page_api);
    // A foreign page gets an answer saying false, not a refusal, so it can find out that the page
    // API is closed to it.
    EXPECT_FALSE(
        route_request(access, "https://evil.example", "vorn", "halvik", kGrants).access.page_api);
}

// Only frames the bridge serves something send it payloads and byte arrays; for every other
// frame nothing but the access query is answered, so its posts can be decided from the header
// line alone.
TEST(BridgeRoute, PayloadsComeOnlyFromFramesServedSomething) {
    struct Case {
        const char* origin;
        const char* window;
        bool served;
    };
    // Origin and window must both fit the same grant. Subdomains do not inherit one, and localhost
    // is not taken for 127.0.0.1.
    const Case cases[] = {
        {"https://excalidraw.com", "vorn", true},
        {"http://127.0.0.1:8080", "vorn", true},  // a grant of services alone
        {"halvik://localhost", "other", true},
        {"https://excalidraw.com", "other", false},
        {"https://evil.example", "vorn", false},
        {"http://localhost:8080", "vorn", false},
        {"http://excalidraw.com", "vorn", false},  // not over https
        {"https://sub.excalidraw.com", "vorn", false},
        {"null", "vorn", false},
        {"", "vorn", false},
    };
    // One header for each kind, with both a granted and an ungranted service, plus a kind that
    // does not exist.
    const RequestHeader headers[] = {
        {"1", "access", ""},
        {"1", "invoke", "download_file"},
        {"1", "invoke", "plugin:window-state|restore_state"},
        {"1", "invoke", "plugin:oauth|start"},
        {"1", "window", "set_fullscreen"},
        {"1", "shell", "open"},
        {"1", "eval", "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(serves_payloads(c.origin, c.window, "halvik", kGrants), c.served)
            << c.origin << " " << c.window;
        // Served frames may get other routes, which the table of routes covers. The seven unserved
        // rows are each tried with all seven headers, 49 pairs in all.
        if (c.served) continue;
        for (const auto& header : headers) {
            const auto route = route_request(header, c.origin, c.window, "halvik", kGrants);
            // Any other route here would run a command whose payload had been left unread.
            EXPECT_TRUE(route.kind == Kind::Refused || route.kind == Kind::Access)
                << c.origin << " " << c.window << " " << header.kind << " " << header.name;
        }
    }
}

}  // namespace
}  // namespace halvik::shell
