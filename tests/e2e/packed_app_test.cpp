// Applications that halvik-pack makes from a site on loopback, installed from their .deb into a
// temporary root and run from there: each is its own application (window class, title, icon,
// data directory, bridge grant for its own host, one instance per bus name), and two of them run
// side by side. The sites here offer no icon, so packing takes the given --icon or falls back to
// the letter icon.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness/app_test.h"
#include "harness/files.h"
#include "harness/pages.h"
#include "harness/poll.h"
#include "harness/programs_under_test.h"
#include "harness/run_command.h"

namespace halvik::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view kBinaryCall =
    "halvikTest.call('download_file_by_binary', { params: { filename: %NAME%, binary: [104, "
    "105] } })";

std::string binary_call(std::string_view filename) {
    std::string call(kBinaryCall);
    call.replace(call.find("%NAME%"), 6, js_string(filename));
    return call;
}

// The first image of _NET_WM_ICON as `xprop -notype -f _NET_WM_ICON 32c` prints it.
struct Icon {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
    std::uint32_t at(int x, int y) const { return argb[static_cast<std::size_t>(y * width + x)]; }
};

std::optional<Icon> first_icon(const std::string& text) {
    const auto equals = text.find(" = ");
    if (equals == std::string::npos) return std::nullopt;
    std::vector<std::uint32_t> numbers;
    std::istringstream items(text.substr(equals + 3));
    for (std::string item; std::getline(items, item, ',');) {
        const auto first = item.find_first_not_of(" \n");
        if (first == std::string::npos) return std::nullopt;
        std::uint32_t value = 0;
        std::from_chars(item.data() + first, item.data() + item.size(), value);
        numbers.push_back(value);
    }
    if (numbers.size() < 2) return std::nullopt;
    Icon icon{static_cast<int>(numbers[0]), static_cast<int>(numbers[1]), {}};
    const std::size_t count = static_cast<std::size_t>(icon.width) * icon.height;
    if (numbers.size() < 2 + count) return std::nullopt;
    icon.argb.assign(numbers.begin() + 2, numbers.begin() + 2 + static_cast<long>(count));
    return icon;
}

class PackedAppTest : public AppTest {
  protected:
    // Packs `arguments` into a fresh output folder, unpacks the .deb into a root of its own and
    // returns the packed program inside it.
    fs::path pack_and_install(const std::vector<std::string>& arguments,
                              const std::string& package) {
        const fs::path out = home_.root() / ("out-" + package);
        std::vector<std::string> argv{pack_program_path()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        argv.insert(argv.end(), {"--out", out.string()});
        const CommandResult packed = run_command(argv, std::chrono::seconds(120));
        EXPECT_TRUE(packed.ok()) << describe(argv) << "\n" << packed.err << packed.out;
        const fs::path deb = out / (package + "_1.0.0_" + architecture() + ".deb");
        EXPECT_TRUE(fs::is_regular_file(deb)) << packed.out;
        const fs::path root = home_.root() / ("root-" + package);
        const CommandResult unpacked =
            run_command({"dpkg-deb", "-x", deb.string(), root.string()}, std::chrono::seconds(60));
        EXPECT_TRUE(unpacked.ok()) << unpacked.err;
        return root / "usr" / "bin" / package;
    }

    static std::string architecture() {
        const CommandResult arch = run_command({"dpkg", "--print-architecture"});
        std::string text = arch.out;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    // The window's class and title, once the page's title has arrived.
    static std::pair<std::string, std::string> class_and_title(const WindowId& window,
                                                               std::string_view title) {
        std::pair<std::string, std::string> seen;
        poll_until(kSettleTimeout, [&] {
            const auto properties = read_window_properties(window);
            const auto classes = properties.strings("WM_CLASS");
            const auto names = properties.strings("_NET_WM_NAME");
            seen = {classes.size() == 2 ? classes[1] : "", names.empty() ? "" : names[0]};
            return seen.second == title;
        });
        return seen;
    }

    FixtureServer other_server_;
};

TEST_F(PackedAppTest, RunsAsItsOwnApplication) {
    // The granted page downloads through the bridge; a frame of another host (the same server
    // under the name localhost) is refused.
    const std::string frame_url =
        "http://localhost:" + std::to_string(server_.port()) + "/frame.html";
    server_.serve("/frame.html",
                  html_page(bridge_test_script() +
                                "<script>window.addEventListener('load', async function () {"
                                " halvikTest.tell(parent, { kind: 'probe', result: await " +
                                binary_call("other.txt") + " }); });</script>",
                            ""));
    server_.serve("/fetched.txt", "fetched by the packed program");
    server_.serve(
        "/", html_page("<title>Packed page</title>" + bridge_test_script() +
                           "<script>halvikTest.onLoad('packed', async function () {\n"
                           "  var own = await " +
                           binary_call("packed.txt") +
                           ";\n"
                           // through the HTTP client the packed program opens itself
                           "  var fetched = await halvikTest.call('download_file', "
                           "{ params: { url: " +
                           js_string(server_.url("/fetched.txt")) +
                           ", filename: 'fetched.txt' } });\n"
                           "  var other = (await halvikTest.waitForMessage('probe'))"
                           ".result;\n"
                           "  return { own: own, fetched: fetched, other: other };\n});</script>",
                       "<iframe src=\"" + frame_url + "\"></iframe>"));

    // A wide green image: the icon is that image centred on a square, clear above and below.
    const fs::path icon = home_.root() / "wide.png";
    const CommandResult drawn =
        run_command({"convert", "-size", "120x60", "xc:#00a040", icon.string()});
    ASSERT_TRUE(drawn.ok()) << drawn.err;

    const fs::path program = pack_and_install({server_.url("/"), "--name", "Packed Board", "--id",
                                               "org.example.packed-board", "--icon", icon.string()},
                                              "packed-board");
    ASSERT_TRUE(fs::is_regular_file(program));

    AppProcess& app = start_program(home_, program);
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    const auto [window_class, title] = class_and_title(*window, "Packed page");
    EXPECT_EQ(window_class, "Packed Board");
    EXPECT_EQ(title, "Packed page");

    const CommandResult read = run_command(
        {"xprop", "-notype", "-id", *window, "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"});
    ASSERT_TRUE(read.ok()) << read.err;
    const auto icon_image = first_icon(read.out);
    ASSERT_TRUE(icon_image) << read.out.substr(0, 200);
    ASSERT_EQ(icon_image->width, icon_image->height);
    const int edge = icon_image->width;
    EXPECT_EQ(icon_image->at(edge / 2, edge / 2) & 0xffffff, 0x00a040u);
    EXPECT_LT(icon_image->at(edge / 2, 1) >> 24, 32u) << "above the wide image is clear";

    const auto report = server_.wait_for_report("packed", kScenarioTimeout);
    ASSERT_TRUE(report) << "the packed page never reported";
    ASSERT_FALSE(report->contains("error")) << report->dump();
    EXPECT_EQ(report->at("own"), json({{"ok", true}, {"type", "null"}, {"value", nullptr}}));
    EXPECT_EQ(report->at("fetched"), json({{"ok", true}, {"type", "null"}, {"value", nullptr}}));
    EXPECT_FALSE(report->at("other").at("ok").get<bool>()) << report->dump();
    const bool saved = poll_until(
        kSettleTimeout, [&] { return fs::is_regular_file(home_.downloads() / "packed.txt"); });
    EXPECT_TRUE(saved);
    EXPECT_FALSE(fs::exists(home_.downloads() / "other.txt"));
    EXPECT_EQ(read_bytes(home_.downloads() / "fetched.txt"), "fetched by the packed program");

    // Its data directory is named by its own product name, not Halvik's.
    EXPECT_TRUE(fs::is_directory(home_.config_dir() / "Packed Board"));
    EXPECT_FALSE(fs::exists(home_.config_dir() / "Halvik"));
}

TEST_F(PackedAppTest, SendsExactlyTheUserAgentItWasPackedWith) {
    // One the web view would quietly replace with its own is refused when packing...
    const fs::path refused_out = home_.root() / "refused";
    const CommandResult refused =
        run_command({pack_program_path(), server_.url("/"), "--user-agent", "Board; build 7",
                     "--out", refused_out.string()},
                    std::chrono::seconds(120));
    EXPECT_EQ(refused.exit_code, 2) << refused.err << refused.out;
    EXPECT_NE(refused.err.find("--user-agent cannot be sent as a User-Agent header"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(refused_out)) << "--out was made";

    // ...and one it can send is the one every request of the packed application carries, and
    // what its pages read.
    const std::string user_agent = "PackedBoard/2.0 (X11; halvik-pack e2e) Extra/1";
    server_.serve("/pixel.png", "not really an image", "image/png");
    server_.serve("/",
                  html_page("<title>Agent</title>",
                            "<img src=\"/pixel.png\">" +
                                report_on_load_script("agent", "{ ua: navigator.userAgent }")));
    const fs::path program = pack_and_install({server_.url("/"), "--name", "Agent", "--id",
                                               "org.example.agent", "--user-agent", user_agent},
                                              "agent");
    AppProcess& app = start_program(home_, program);
    const auto report = server_.wait_for_report("agent", kScenarioTimeout);
    ASSERT_TRUE(report) << "the packed page never reported";
    EXPECT_EQ(report->at("ua"), user_agent);
    ASSERT_TRUE(server_.wait_for_request("/pixel.png", kSettleTimeout));
    std::size_t seen = 0;
    for (const RecordedRequest& request : server_.requests()) {
        if (request.path == "/report") continue;
        ++seen;
        EXPECT_EQ(request.header("User-Agent"), user_agent) << request.target;
    }
    EXPECT_GE(seen, 3u) << "the packer's request of the page and the application's two";
    EXPECT_FALSE(app.exit_status());
}

TEST_F(PackedAppTest, TwoPackedApplicationsRunSideBySide) {
    server_.serve("/", "<!DOCTYPE html><title>First site</title><p>one");
    other_server_.serve("/", "<!DOCTYPE html><title>Second site</title><p>two");
    // No --icon and no icon on the sites: both get letter icons.
    const fs::path first = pack_and_install(
        {server_.url("/"), "--name", "First", "--id", "org.example.first"}, "first");
    const fs::path second = pack_and_install(
        {other_server_.url("/"), "--name", "Second", "--id", "org.example.second"}, "second");

    AppProcess& one = start_program(home_, first);
    const auto one_window = window_of(one);
    ASSERT_TRUE(one_window);
    AppProcess& two = start_program(home_, second);
    const auto two_window = window_of(two);
    ASSERT_TRUE(two_window);

    EXPECT_EQ(class_and_title(*one_window, "First site"),
              std::make_pair(std::string("First"), std::string("First site")));
    EXPECT_EQ(class_and_title(*two_window, "Second site"),
              std::make_pair(std::string("Second"), std::string("Second site")));
    EXPECT_FALSE(one.exit_status()) << "the first application ended";
    EXPECT_TRUE(fs::is_directory(home_.config_dir() / "First"));
    EXPECT_TRUE(fs::is_directory(home_.config_dir() / "Second"));

    // Each is one instance on its own bus name: starting the first again hands over to the
    // running one and ends, while both keep their windows.
    AppProcess& again = start_program(home_, first);
    const auto ended = again.wait_exit(kStartupTimeout);
    ASSERT_TRUE(ended) << "a second start of the first application kept running";
    EXPECT_EQ(ended->code, 0) << ended->describe();
    EXPECT_EQ(visible_windows_of(one.pid()).size(), 1u);
    EXPECT_EQ(visible_windows_of(two.pid()).size(), 1u);
}

}  // namespace
}  // namespace halvik::e2e
