// halvik-pack against sites on loopback: where it finds a site's icon, what it says when there is
// none, and what hostile sites and arguments cannot make it do: decode an image of any size
// (memory is measured), wait on a silent host without end (it finishes and falls back to the
// letter icon), or send a header of the caller's making. Nothing here needs a window; the packer
// runs with its address space capped, so a packer that regresses fails here instead of taking
// the machine's memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness/fixture_server.h"
#include "harness/images.h"
#include "harness/programs_under_test.h"
#include "harness/raw_tcp.h"
#include "harness/run_command.h"
#include "harness/temp_home.h"

namespace halvik::e2e {
namespace {

namespace fs = std::filesystem;

constexpr long kAddressSpaceCap = 2L * 1024 * 1024 * 1024;
// Decoding at most 4096 by 4096 pixels keeps the packer far below this (with the test's own
// size, which the measure includes); the images here claim 30000 by 30000, gigabytes once
// decoded.
constexpr long kMemoryBoundKib = 256 * 1024;
constexpr int kBombEdge = 30000;
// Generous: packing itself takes seconds, the icon search at most its own deadline.
constexpr auto kPackTimeout = std::chrono::seconds(150);

const std::string kBombSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30000\" height=\"30000\"><rect "
    "width=\"100%\" height=\"100%\" fill=\"#0080ff\"/></svg>";

class PackIconSearchTest : public ::testing::Test {
  protected:
    // Runs the packer on `arguments` into `out` (made empty first).
    CommandResult pack(std::vector<std::string> arguments, const fs::path& out) {
        fs::create_directories(out);
        std::vector<std::string> argv{"prlimit", "--as=" + std::to_string(kAddressSpaceCap), "--",
                                      pack_program_path()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        argv.insert(argv.end(), {"--out", out.string()});
        CommandResult result = run_command(argv, kPackTimeout);
        EXPECT_FALSE(result.timed_out) << describe(argv) << " still ran after the outer timeout";
        return result;
    }

    fs::path out(const std::string& name) const { return home_.root() / name; }

    // The colour at the centre of the packed 512-pixel icon, as "RRGGBBAA".
    static std::string icon_centre(const fs::path& out) {
        for (const auto& entry : fs::recursive_directory_iterator(out)) {
            if (entry.path().parent_path().parent_path().filename() != "512x512") continue;
            const CommandResult read = run_command(
                {"convert", entry.path().string(), "-format", "%[hex:p{256,256}]", "info:"});
            return read.ok() ? read.out : "unreadable: " + read.err;
        }
        return "no 512-pixel icon";
    }

    static bool has_deb(const fs::path& out) {
        for (const auto& entry : fs::directory_iterator(out)) {
            if (entry.path().extension() == ".deb") return true;
        }
        return false;
    }

    static std::string page_with(const std::string& head) {
        return "<!DOCTYPE html><html><head><title>Site</title>" + head + "</head></html>";
    }

    TempHome home_;
    FixtureServer server_;
};

TEST_F(PackIconSearchTest, AnHttpSitesIconIsFetchedOverHttpWithTheGivenUserAgent) {
    const std::string user_agent = "PackTest/1.0 (icon search)";
    server_.serve("/", page_with("<link rel=\"icon\" href=\"/icon.png\" sizes=\"64x64\">"));
    server_.serve("/icon.png", solid_png(64, 64, 0xd04010), "image/png");

    const CommandResult packed =
        pack({server_.url("/"), "--user-agent", user_agent}, out("http-site"));
    ASSERT_TRUE(packed.ok()) << packed.err;
    EXPECT_NE(packed.out.find("icon: " + server_.url("/icon.png") + "\n"), std::string::npos)
        << packed.out << packed.err;
    EXPECT_EQ(icon_centre(out("http-site")), "D04010FF");
    // The packer's own requests carry the user agent it was given, as a header of its own.
    for (const char* path : {"/", "/icon.png"}) {
        const auto request = server_.wait_for_request(path, std::chrono::seconds(1));
        ASSERT_TRUE(request) << path << " was not requested";
        EXPECT_EQ(request->header("User-Agent"), user_agent) << path;
    }
}

TEST_F(PackIconSearchTest, ASiteThatAnswersWithoutAnIconIsNotCalledUnreachable) {
    server_.serve("/", page_with(""));  // no icon link, and /favicon.ico is not found
    const std::uint16_t closed_port = free_ports(1).front();
    const std::string closed_url = "http://127.0.0.1:" + std::to_string(closed_port) + "/";
    struct Case {
        const char* label;
        std::string url;
        std::string says;
        std::string never_says;
    };
    const std::vector<Case> cases{
        {"answers without an icon", server_.url("/"),
         "halvik-pack: no icon found: " + server_.url("/") + " answered, but it names no icon",
         "cannot reach"},
        {"nothing listens", closed_url, "halvik-pack: cannot reach " + closed_url + ": ",
         "no icon found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path folder = out(std::string("site-") + c.label);
        const CommandResult packed = pack({c.url}, folder);
        ASSERT_TRUE(packed.ok()) << packed.err;
        EXPECT_NE(packed.err.find(c.says), std::string::npos) << packed.err;
        EXPECT_NE(packed.err.find("the application gets a letter icon"), std::string::npos)
            << packed.err;
        EXPECT_EQ(packed.err.find(c.never_says), std::string::npos) << packed.err;
        EXPECT_TRUE(has_deb(folder));
    }
}

TEST_F(PackIconSearchTest, ImageBombsASiteServesAreReadWithinBoundedMemory) {
    const std::string png_bomb = blank_png(kBombEdge, kBombEdge);
    server_.serve("/bomb.png", png_bomb, "image/png");
    server_.serve("/bomb.svg", kBombSvg, "image/svg+xml");
    server_.serve("/good.png", solid_png(64, 64, 0xd04010), "image/png");
    server_.serve("/bomb-first.webmanifest",
                  R"({"icons": [{"src": "/bomb.png", "sizes": "30000x30000"},
                                {"src": "/good.png", "sizes": "64x64"}]})",
                  "application/manifest+json");
    server_.serve("/png-then-good", page_with("<link rel=\"manifest\" "
                                              "href=\"/bomb-first.webmanifest\">"));
    server_.serve("/svg", page_with("<link rel=\"icon\" href=\"/bomb.svg\">"));
    server_.serve("/png-only", page_with("<link rel=\"icon\" href=\"/bomb.png\">"));

    struct Case {
        const char* page;
        std::string icon_line;  // on stdout, or "" for the letter icon
        std::string centre;     // of the packed 512-pixel icon
        std::string says;       // on stderr
    };
    const std::vector<Case> cases{
        // The bomb is passed over at its header, and the next icon taken.
        {"/png-then-good", "icon: " + server_.url("/good.png"), "D04010FF", ""},
        // A drawing is drawn as large as the largest icon, whatever size it claims.
        {"/svg", "icon: " + server_.url("/bomb.svg"), "0080FFFF", ""},
        {"/png-only", "", "",
         server_.url("/bomb.png") +
             ": it is 30000x30000 pixels, larger than the 4096x4096 the packer reads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const fs::path folder = out(std::string("bomb") + c.page);
        const CommandResult packed = pack({server_.url(c.page)}, folder);
        ASSERT_TRUE(packed.ok()) << packed.err;
        EXPECT_LT(packed.peak_rss_kib, kMemoryBoundKib);
        if (c.icon_line.empty()) {
            EXPECT_EQ(packed.out.find("icon: "), std::string::npos) << packed.out;
            EXPECT_NE(packed.err.find("no icon found"), std::string::npos) << packed.err;
        } else {
            EXPECT_NE(packed.out.find(c.icon_line + "\n"), std::string::npos)
                << packed.out << packed.err;
            EXPECT_EQ(icon_centre(folder), c.centre);
        }
        EXPECT_NE(packed.err.find(c.says), std::string::npos) << packed.err;
    }
}

TEST_F(PackIconSearchTest, ImageBombsGivenAsTheIconAreRefusedOrDrawnSmall) {
    const fs::path png = home_.root() / "bomb.png";
    const fs::path svg = home_.root() / "bomb.svg";
    {
        std::ofstream(png, std::ios::binary) << blank_png(kBombEdge, kBombEdge);
        std::ofstream(svg, std::ios::binary) << kBombSvg;
    }
    // Given an icon, the packer asks the site only its name.
    const std::string url = server_.url("/");

    const fs::path refused = out("icon-png");
    const CommandResult png_packed = pack({url, "--icon", png.string()}, refused);
    EXPECT_EQ(png_packed.exit_code, 2) << png_packed.err;
    EXPECT_NE(png_packed.err.find("halvik-pack: --icon " + png.string() +
                                  ": it is 30000x30000 pixels, larger than the 4096x4096 the "
                                  "packer reads"),
              std::string::npos)
        << png_packed.err;
    EXPECT_TRUE(fs::is_empty(refused)) << "--out was written";
    EXPECT_LT(png_packed.peak_rss_kib, kMemoryBoundKib);

    const fs::path drawn = out("icon-svg");
    const CommandResult svg_packed = pack({url, "--icon", svg.string()}, drawn);
    ASSERT_TRUE(svg_packed.ok()) << svg_packed.err;
    EXPECT_EQ(icon_centre(drawn), "0080FFFF");
    EXPECT_LT(svg_packed.peak_rss_kib, kMemoryBoundKib);
}

TEST_F(PackIconSearchTest, ASilentHostListingManyIconsCannotHoldThePacker) {
    // Takes connections and never answers them; beyond its backlog it does not even take them.
    TakenPort silent;
    std::string icons;
    for (int i = 0; i < 40; ++i) {
        if (!icons.empty()) icons += ",";
        icons += R"({"src": "http://127.0.0.1:)" + std::to_string(silent.port()) + "/icon-" +
                 std::to_string(i) + R"(.png", "sizes": ")" + std::to_string(1024 - i) + "x" +
                 std::to_string(1024 - i) + "\"}";
    }
    server_.serve("/app.webmanifest", "{\"icons\": [" + icons + "]}", "application/manifest+json");
    server_.serve("/", page_with("<link rel=\"manifest\" href=\"/app.webmanifest\">"));

    const fs::path folder = out("silent");
    const CommandResult packed = pack({server_.url("/")}, folder);
    ASSERT_TRUE(packed.ok()) << packed.err;
    EXPECT_NE(packed.err.find("halvik-pack: no icon found within 20 s: " + server_.url("/") +
                              " answered, but its icons did not arrive in time"),
              std::string::npos)
        << packed.err;
    EXPECT_NE(packed.err.find("the application gets a letter icon"), std::string::npos);
    EXPECT_EQ(packed.out.find("icon: "), std::string::npos) << packed.out;
    EXPECT_TRUE(has_deb(folder));
}

TEST_F(PackIconSearchTest, AUserAgentThatIsNotOneHeaderValueIsRefusedBeforeAnyRequest) {
    const std::vector<std::string> user_agents{"UA\r\nX-Injected: yes", "Board; build 7"};
    for (std::size_t i = 0; i < user_agents.size(); ++i) {
        const std::string& user_agent = user_agents[i];
        SCOPED_TRACE(printable(user_agent));
        const fs::path folder = out("ua-" + std::to_string(i));
        const CommandResult packed = pack({server_.url("/"), "--user-agent", user_agent}, folder);
        EXPECT_EQ(packed.exit_code, 2) << packed.err;
        EXPECT_NE(
            packed.err.find("halvik-pack: --user-agent cannot be sent as a User-Agent header: "),
            std::string::npos)
            << packed.err;
        EXPECT_TRUE(fs::is_empty(folder)) << "--out was written";
    }
    EXPECT_TRUE(server_.requests().empty()) << "the site was asked with the refused user agent";
}

}  // namespace
}  // namespace halvik::e2e
