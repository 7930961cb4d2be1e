// Addresses that URL readers take for different hosts, as download_file is asked for them and as
// a redirect's Location names them. Three servers stand for three hosts: 127.0.0.1 (the page's,
// holding its cookies, an HttpOnly session among them), 127.0.0.2 (a host with no business in
// any of it) and 127.0.0.3 (another site with cookies of its own). Each address is either refused
// before anything is sent, or reaches only the host a browser reaches for it, with only that
// host's cookies and the Referer a browser sends there.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "harness/app_test.h"
#include "harness/files.h"
#include "harness/fixtures.h"
#include "harness/pages.h"
#include "harness/poll.h"

namespace halvik::e2e {
namespace {

using nlohmann::json;

// Where a browser's reading of the address goes.
enum class Reach { Refused, Main, Three };

enum Asked { kDirect = 1, kRedirect = 2, kBoth = 3 };

struct AddressCase {
    // In the path of every reading of the address, so whichever server gets the request shows it.
    const char* tag;
    // {1}, {2} and {3} stand for the ports of the servers on 127.0.0.1, .2 and .3.
    std::string address;
    Reach reach;
    std::string target = {};  // the request target the reached server gets
    int asked = kBoth;
};

const std::vector<AddressCase>& cases() {
    static const std::vector<AddressCase> table{
        // libcurl: user "127.0.0.1", password "{1}\", host 127.0.0.3; browsers: host 127.0.0.1.
        {"q01", "http://127.0.0.1:{1}\\@127.0.0.3:{3}/q01", Reach::Refused},
        // Credentials, escaped host bytes, tabs and newlines: browsers drop or decode what other
        // readers keep, refuse or read otherwise.
        {"q02", "http://127.0.0.1:{1}@127.0.0.2:{2}/q02", Reach::Refused},
        {"q03", "http://127.0.0.1:{1}\t@127.0.0.2:{2}/q03", Reach::Refused},
        {"q04", "http://127.0.0.%32:{2}/q04", Reach::Refused},
        {"q05", "http://127.0.0.1:{1}/q05\r\nX-Injected: 1", Reach::Refused, {}, kDirect},
        // Browsers take any number of slashes for "//" (and in a Location, "http:/x" is a path on
        // the request's own host); libcurl takes what follows for a host.
        {"q06", "http:///127.0.0.2:{2}/q06", Reach::Refused},
        {"q07", "http:/127.0.0.2:{2}/q07", Reach::Refused},
        // No address to a browser: a signed port, a zone id, a host name with a "+".
        {"q08", "http://127.0.0.1:+{1}/q08", Reach::Refused},
        {"q09", "http://[::1%25lo]:{1}/q09", Reach::Refused},
        {"q10", "http://127.0.0.+3:{3}/q10", Reach::Refused},
        // One address in the spellings browsers normalise; libcurl, given them as written,
        // cannot reach the last two.
        {"q11", "http://2130706435:{3}/q11", Reach::Three, "/q11"},
        {"q12", "http://0x7f.1:{1}/q12", Reach::Main, "/q12"},
        {"q13", "HTTP://127.0.0.1:0{1}/q13", Reach::Main, "/q13"},
        {"q14", "http://127.0.0.1.:{1}/q14", Reach::Main, "/q14"},
        {"q15", "http://\uFF11\uFF12\uFF17.\uFF10.\uFF10.\uFF13:{3}/q15", Reach::Three, "/q15"},
        // Past the authority nothing moves the host; the path goes as a browser sends it (a
        // space libcurl refuses as written).
        {"q16", "http://127.0.0.1:{1}?q16@127.0.0.3:{3}/q16", Reach::Main,
         "/?q16@127.0.0.3:{3}/q16"},
        {"q17", "http://127.0.0.1:{1}/x/%2e%2e/q17 a", Reach::Main, "/q17%20a"},
        // Relative Locations: browsers read "/\" as "//", libcurl as a path on the same host.
        {"q18", "/\\127.0.0.3:{3}/q18", Reach::Refused, {}, kRedirect},
        {"q19", "//127.0.0.3:{3}/q19", Reach::Three, "/q19", kRedirect},
    };
    return table;
}

// The path the server routes a request target by: without the query, "%20" decoded.
std::string served_path(const std::string& target) {
    std::string path = target.substr(0, target.find('?'));
    for (auto at = path.find("%20"); at != std::string::npos; at = path.find("%20"))
        path.replace(at, 3, " ");
    return path;
}

std::string with_ports(std::string text, int main, int two, int three) {
    for (const auto& [name, port] : {std::pair{"{1}", main}, {"{2}", two}, {"{3}", three}}) {
        for (auto at = text.find(name); at != std::string::npos; at = text.find(name))
            text.replace(at, 3, std::to_string(port));
    }
    return text;
}

class DownloadAddressTest : public AppTest {
  protected:
    void run(Asked mode) {
        const auto ports = [&](const std::string& text) {
            return with_ports(text, server_.port(), two_.port(), three_.port());
        };
        const std::string page = server_.url("/app");
        // The page's cookies, one of them out of its script's reach; 127.0.0.3 has its own.
        server_.serve_with_headers("/sign-in", "signed in", "text/plain",
                                   {{"Set-Cookie", "session=s3cret; Path=/; HttpOnly"}});
        three_.serve("/start",
                     html_page("", fixture_script("download_cookies_first_page.js", json(page))));

        std::vector<const AddressCase*> asked;
        json calls = json::array();
        for (const AddressCase& c : cases()) {
            if ((c.asked & mode) == 0) continue;
            asked.push_back(&c);
            std::string url = ports(c.address);
            if (mode == kRedirect) {
                const std::string hop = "/hop/" + std::to_string(asked.size());
                server_.serve_redirect(hop, url);
                url = server_.url(hop);
            }
            calls.push_back({{"url", url}, {"filename", std::string(c.tag) + ".txt"}});
            if (c.reach == Reach::Refused) continue;
            FixtureServer& reached = c.reach == Reach::Main ? server_ : three_;
            const std::string target = ports(c.target);
            reached.serve(served_path(target), c.tag, "text/plain");
        }
        server_.serve(
            "/app",
            html_page(bridge_test_script() + fixture_script("download_addresses.js", calls), ""));

        start(documents_for(three_.url("/start")));
        const auto report = server_.wait_for_report("download", kScenarioTimeout);
        ASSERT_TRUE(report) << "the page never reported";
        ASSERT_FALSE(report->contains("error")) << report->dump();
        const json& results = report->at("results");
        ASSERT_EQ(results.size(), asked.size());

        struct Host {
            const FixtureServer& server;
            std::optional<Reach> reach;  // none: no address reaches it
            std::vector<std::string> cookies;
            std::string referer;
        };
        const Host hosts[] = {
            {server_, Reach::Main, {"session=s3cret", "visible=1"}, page},
            {two_, std::nullopt, {}, {}},
            // Another site: its own cookies but the Strict one, and the page's origin alone.
            {three_, Reach::Three, {"other_host=1"}, server_.origin() + "/"},
        };
        std::set<std::string> saved;
        for (std::size_t i = 0; i < asked.size(); ++i) {
            const AddressCase& c = *asked[i];
            SCOPED_TRACE(std::string(c.tag) + " " + calls[i].at("url").get<std::string>());
            EXPECT_EQ(results[i].value("ok", false), c.reach != Reach::Refused)
                << results[i].dump();
            if (c.reach != Reach::Refused) saved.insert(std::string(c.tag) + ".txt");
            for (const Host& host : hosts) {
                std::vector<RecordedRequest> got;
                for (const RecordedRequest& request : host.server.requests()) {
                    if (request.target.find(c.tag) != std::string::npos) got.push_back(request);
                }
                if (c.reach == Reach::Refused || host.reach != c.reach) {
                    EXPECT_TRUE(got.empty())
                        << host.server.origin() << " got " << got[0].target << " with the cookies "
                        << got[0].header("Cookie").value_or("") << " and the Referer "
                        << got[0].header("Referer").value_or("");
                    continue;
                }
                if (got.size() != 1) {
                    ADD_FAILURE() << host.server.origin() << " got " << got.size() << " requests";
                    continue;
                }
                EXPECT_EQ(got[0].target, ports(c.target));
                EXPECT_EQ(got[0].cookies(), host.cookies);
                EXPECT_EQ(got[0].header("Referer"), host.referer);
            }
        }
        std::set<std::string> files;
        for (const auto& [name, bytes] : files_in(home_.downloads())) files.insert(name);
        EXPECT_EQ(files, saved);
    }

    FixtureServer two_{"127.0.0.2"};
    FixtureServer three_{"127.0.0.3"};
};

TEST_F(DownloadAddressTest, AskedForDirectlyEachIsRefusedOrReachesTheBrowsersHostOnly) {
    run(kDirect);
}

TEST_F(DownloadAddressTest, NamedByARedirectEachIsRefusedOrReachesTheBrowsersHostOnly) {
    run(kRedirect);
}

}  // namespace
}  // namespace halvik::e2e
