// halvik-pack against sites on loopback that say their names in different ways: the application
// is named as the site calls itself (its web app manifest, then its page's application-name,
// og:site_name and title without the tagline), the packer says where the name came from, and its
// desktop entry takes the manifest's category. The page and manifest are each asked for once:
// the name and the icon come from the same answers. Nothing here needs a window; each site is
// installed into a throw-away account, which is quicker than building a package.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "harness/files.h"
#include "harness/fixture_server.h"
#include "harness/programs_under_test.h"
#include "harness/run_command.h"
#include "harness/temp_home.h"

namespace halvik::e2e {
namespace {

namespace fs = std::filesystem;

constexpr auto kPackTimeout = std::chrono::seconds(150);

// The value of `key` in a desktop entry's text; empty when absent.
std::string desktop_value(const std::string& entry, const std::string& key) {
    const std::string prefix = "\n" + key + "=";
    const auto at = ("\n" + entry).find(prefix);
    if (at == std::string::npos) return {};
    const auto start = at + prefix.size() - 1;
    return entry.substr(start, entry.find('\n', start) - start);
}

// desktop-file-validate's complaints, one a line. Debian 12's validator predates the format's
// version 1.5 and calls its SingleMainWindow key an error; that one complaint is left out.
std::string validator_complaints(const fs::path& entry) {
    const CommandResult validated = run_command({"desktop-file-validate", entry.string()});
    std::string complaints;
    std::istringstream lines(validated.out + validated.err);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("key \"SingleMainWindow\"") == std::string::npos) complaints += line + "\n";
    }
    return complaints;
}

std::size_t requests_of(const FixtureServer& server, const std::string& path) {
    std::size_t count = 0;
    for (const RecordedRequest& request : server.requests()) count += request.path == path;
    return count;
}

TEST(PackNameTest, AnApplicationIsNamedAsTheSiteCallsItself) {
    TempHome home;
    FixtureServer server;
    const std::string page_head = "<!DOCTYPE html><html><head><meta charset=\"utf-8\">";
    struct Case {
        const char* site;  // its folder on the server
        std::string head;
        std::string manifest;  // served as SITE/app.webmanifest when not empty
        std::string name_line;
        std::string categories;
    };
    const std::vector<Case> cases{
        {"short-name",
         "<title>Chat for teams | Slack</title><meta name=\"application-name\" content=\"Other\">",
         R"({"name": "Slack Technologies", "short_name": "Slack", "categories": ["music"]})",
         "name: Slack (from the web app manifest's short_name)", "AudioVideo;Audio;"},
        {"manifest-name", "<title>Something else</title>",
         R"({"name": "Tafel \u00b7 Board", "categories": ["productivity", "games"]})",
         "name: Tafel \xC2\xB7 Board (from the web app manifest's name)", "Office;"},
        {"application-name",
         "<meta name=\"application-name\" content=\"Kanban &amp; Co\">"
         "<meta property=\"og:site_name\" content=\"Other\"><title>Other</title>",
         "", "name: Kanban & Co (from the page's application-name)", "Network;"},
        {"site-name", "<meta property=\"og:site_name\" content=\"Notes\"><title>Other</title>",
         // A manifest without names still gives its category.
         R"({"categories": ["education"]})", "name: Notes (from the page's og:site_name)",
         "Education;"},
        {"title", "<title>Excalidraw \xE2\x80\x94 Collaborative whiteboarding</title>", "",
         "name: Excalidraw (from the page's title)", "Network;"},
        // The site names itself nowhere, and an address has no domain to be named by.
        {"nothing", "", "", "name: 127.0.0.1 (from the address)", "Network;"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.site);
        const std::string root = std::string("/") + c.site + "/";
        std::string head = c.head;
        if (!c.manifest.empty()) {
            server.serve(root + "app.webmanifest", c.manifest, "application/manifest+json");
            head += "<link rel=\"manifest\" href=\"app.webmanifest\">";
        }
        server.serve(root, page_head + head + "</head><body><p>page</p></body></html>");

        const std::string id = "org.example.site" + std::to_string(i);
        std::vector<std::string> argv{"env"};
        for (const auto& [name, value] : home.environment()) argv.push_back(name + "=" + value);
        argv.push_back(pack_program_path());
        for (const char* arg : {"--install", "--id"}) argv.emplace_back(arg);
        argv.insert(argv.end(), {id, server.url(root)});
        const CommandResult packed = run_command(argv, kPackTimeout);
        ASSERT_TRUE(packed.ok()) << describe(argv) << "\n" << packed.err << packed.out;
        EXPECT_NE(packed.out.find(c.name_line + "\n"), std::string::npos) << packed.out;

        // One request each for the page and its manifest serves both the name and the icon.
        EXPECT_EQ(requests_of(server, root), 1u);
        if (!c.manifest.empty()) {
            EXPECT_EQ(requests_of(server, root + "app.webmanifest"), 1u);
        }

        const fs::path entry = home.data_home() / "applications" / (id + ".desktop");
        const std::string text = read_bytes(entry).value_or("");
        const std::string name = c.name_line.substr(6, c.name_line.find(" (from") - 6);
        EXPECT_EQ(desktop_value(text, "Name"), name);
        EXPECT_EQ(desktop_value(text, "StartupWMClass"), name);
        EXPECT_EQ(desktop_value(text, "Categories"), c.categories);
        EXPECT_EQ(validator_complaints(entry), "");
    }
}

}  // namespace
}  // namespace halvik::e2e
