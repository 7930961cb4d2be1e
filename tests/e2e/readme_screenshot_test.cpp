// The README's picture of the application: the real application on the test desktop showing a
// small whiteboard page (tests/e2e/fixtures/whiteboard.html), its window captured with
// ImageMagick's import. The picture goes into the build tree next to this test's binary; with
// HALVIK_UPDATE_SCREENSHOT=1 it replaces docs/screenshot.png in the source tree instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "harness/app_test.h"
#include "harness/poll.h"
#include "harness/run_command.h"
#include "harness/x_desktop.h"
#include "harness/x_window.h"

namespace halvik::e2e {
namespace {

namespace fs = std::filesystem;

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
};

std::string to_string(const Rgb& colour) {
    return "rgb(" + std::to_string(colour.red) + ", " + std::to_string(colour.green) + ", " +
           std::to_string(colour.blue) + ")";
}

bool near(const Rgb& a, const Rgb& b) {
    constexpr int kTolerance = 10;
    return std::abs(a.red - b.red) <= kTolerance && std::abs(a.green - b.green) <= kTolerance &&
           std::abs(a.blue - b.blue) <= kTolerance;
}

struct Picture {
    int width = 0;
    int height = 0;
};

std::optional<Picture> describe_picture(const fs::path& file) {
    const auto result = run_command({"identify", "-format", "%w %h", file.string()});
    if (!result.ok()) return std::nullopt;
    Picture picture;
    std::istringstream fields(result.out);
    if (!(fields >> picture.width >> picture.height)) return std::nullopt;
    return picture;
}

std::optional<Rgb> pixel(const fs::path& file, int x, int y) {
    // One pixel as ImageMagick's text format: "0,0: (r,g,b)  #RRGGBB  srgb(...)".
    const auto result =
        run_command({"convert", file.string(), "-crop",
                     "1x1+" + std::to_string(x) + "+" + std::to_string(y), "-depth", "8", "txt:-"});
    const auto hash = result.out.find('#', result.out.find('\n'));
    if (!result.ok() || hash == std::string::npos || hash + 7 > result.out.size())
        return std::nullopt;
    const auto channel = [&](std::size_t at) {
        return std::stoi(result.out.substr(hash + 1 + at, 2), nullptr, 16);
    };
    return Rgb{channel(0), channel(2), channel(4)};
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path screenshot_destination() {
    const char* update = std::getenv("HALVIK_UPDATE_SCREENSHOT");
    if (update && std::string_view(update) == "1")
        return fs::path(HALVIK_SOURCE_DIR) / "docs" / "screenshot.png";
    return fs::read_symlink("/proc/self/exe").parent_path() / "screenshot.png";
}

// Places on the whiteboard page with the colour it paints there, in the page's CSS pixels.
struct Probe {
    const char* what;
    int x;
    int y;
    Rgb colour;
};

constexpr Probe kProbes[] = {
    {"the Share button", 1058, 44, {0x69, 0x65, 0xdb}},
    {"the yellow box", 330, 270, {0xff, 0xec, 0x99}},
    {"the green diamond", 955, 212, {0xb2, 0xf2, 0xbb}},
    {"the properties panel", 225, 100, {0xff, 0xff, 0xff}},
};

class ReadmeScreenshotTest : public AppTest {};

TEST_F(ReadmeScreenshotTest, MainWindowShowingAWhiteboard) {
    const std::string page =
        read_text(fs::path(HALVIK_SOURCE_DIR) / "tests" / "e2e" / "fixtures" / "whiteboard.html");
    ASSERT_FALSE(page.empty()) << "the whiteboard fixture is missing";
    server_.serve("/", page);
    AppProcess& app = start(documents_for(server_.url("/")));
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    const auto view = wait_for_view(
        *window, [](const auto& v) { return v.on_screen(); }, kStartupTimeout);
    ASSERT_TRUE(view && view->on_screen()) << (view ? to_string(*view) : "(not readable)");
    // The first paint of a drawing this size compiles the software renderer's shaders, and every
    // test account starts with an empty shader cache.
    ASSERT_TRUE(server_.wait_for_report("drawn", kScenarioTimeout)) << "the page never drew";
    const auto inner = inner_geometry(*window);
    ASSERT_TRUE(inner);

    // The drawing reaches the screen a little after the page has painted it: capture until the
    // picture holds it.
    const fs::path capture = home_.root() / "screenshot.png";
    std::string failure;
    const bool taken = poll_until(kSettleTimeout, [&] {
        // Without time stamps, so taking it again changes the file only when the picture changes.
        const auto result = run_command({"import", "-window", *window, "-define",
                                         "png:exclude-chunks=date,time", capture.string()});
        if (!result.ok()) {
            failure = "import failed: " + result.err;
            return false;
        }
        for (const auto& probe : kProbes) {
            const auto seen = pixel(capture, probe.x, probe.y);
            if (!seen || !near(*seen, probe.colour)) {
                failure = std::string(probe.what) + " is " + (seen ? to_string(*seen) : "?") +
                          ", not " + to_string(probe.colour);
                return false;
            }
        }
        return true;
    });
    ASSERT_TRUE(taken) << failure;

    // Exactly the window's content: the page at its size, no frame, no other window.
    const auto picture = describe_picture(capture);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, inner->width);
    EXPECT_EQ(picture->height, inner->height);

    const fs::path destination = screenshot_destination();
    fs::create_directories(destination.parent_path());
    fs::copy_file(capture, destination, fs::copy_options::overwrite_existing);
    std::cout << "screenshot written to " << destination << "\n";
}

}  // namespace
}  // namespace halvik::e2e
