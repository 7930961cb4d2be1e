// The README's picture of the application: the real application on the test desktop showing the
// real whiteboard (the published Excalidraw editor, see harness/whiteboard.h) with a few shapes
// drawn by mouse and keyboard, its window captured with ImageMagick's import. The picture goes
// into the build tree next to this test's binary; with HALVIK_UPDATE_SCREENSHOT=1 it replaces
// docs/screenshot.png in the source tree instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "harness/app_test.h"
#include "harness/poll.h"
#include "harness/run_command.h"
#include "harness/whiteboard.h"
#include "harness/x_desktop.h"
#include "harness/x_input.h"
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

fs::path screenshot_destination() {
    const char* update = std::getenv("HALVIK_UPDATE_SCREENSHOT");
    if (update && std::string_view(update) == "1")
        return fs::path(HALVIK_SOURCE_DIR) / "docs" / "screenshot.png";
    return fs::read_symlink("/proc/self/exe").parent_path() / "screenshot.png";
}

using nlohmann::json;

// The drawing, in the page's CSS pixels (the window is 1200 by 780): a blue box and a yellow
// ellipse with an arrow between them, and a line of hand-lettered text.
constexpr ScreenPoint kBoxFrom{330, 240};
constexpr ScreenPoint kBoxTo{560, 410};
constexpr ScreenPoint kEllipseFrom{700, 250};
constexpr ScreenPoint kEllipseTo{920, 420};
constexpr ScreenPoint kArrowFrom{575, 325};
constexpr ScreenPoint kArrowTo{685, 335};
constexpr ScreenPoint kTextAt{420, 480};
constexpr std::string_view kText = "Halvik";

// The swatches and the fill button of the properties panel, by the editor's test ids.
const Whiteboard::Targets kTargets{
    {"blue", "[data-testid='color-top-pick-#a5d8ff']"},
    {"yellow", "[data-testid='color-top-pick-#ffec99']"},
    {"solid", "[data-testid='fill-solid']"},
};

// Places in the picture with the colour the drawing gives them, in the page's CSS pixels.
struct Probe {
    const char* what;
    int x;
    int y;
    Rgb colour;
};

constexpr Probe kProbes[] = {
    {"the inside of the blue box",
     (kBoxFrom.x + kBoxTo.x) / 2,
     (kBoxFrom.y + kBoxTo.y) / 2,
     {0xa5, 0xd8, 0xff}},
    {"the inside of the yellow ellipse",
     (kEllipseFrom.x + kEllipseTo.x) / 2,
     (kEllipseFrom.y + kEllipseTo.y) / 2,
     {0xff, 0xec, 0x99}},
    {"the empty canvas", 1000, 600, {0xff, 0xff, 0xff}},
    // The properties panel's red stroke swatch, shown only while something is selected.
    {"the place of the properties panel", 66, 124, {0xff, 0xff, 0xff}},
};

class ReadmeScreenshotTest : public AppTest {
  protected:
    // Draws a shape and fills it with the swatch `colour`, solid; true when the editor shows it.
    bool draw_filled(const std::string& tool_key, ScreenPoint from, ScreenPoint to,
                     const std::string& colour, const std::string& colour_value) {
        const auto drawn = board_.draw(*window_, tool_key, from, to);
        if (!drawn) return false;
        const std::string id = drawn->at("elements").back().at("id");
        const auto fill = [&](const std::string& target, const char* field,
                              const std::string& value) {
            const auto at = board_.target_point(*window_, target, kSettleTimeout);
            if (!at) return false;
            click_at(*at);
            return board_
                .wait_for(
                    [&](const json& s) {
                        const json& last = s.at("elements").back();
                        return last.at("id") == id && last.value(field, "") == value;
                    },
                    kSettleTimeout)
                .has_value();
        };
        return fill(colour, "backgroundColor", colour_value) && fill("solid", "fillStyle", "solid");
    }

    Whiteboard board_{server_, kTargets};
    std::optional<WindowId> window_;
};

TEST_F(ReadmeScreenshotTest, MainWindowShowingTheWhiteboard) {
    ASSERT_EQ(board_.failure(), "");
    AppProcess& app = start(documents_for(board_.url()), board_.launch());
    window_ = window_of(app);
    ASSERT_TRUE(window_);
    const auto view = wait_for_view(
        *window_, [](const auto& v) { return v.on_screen(); }, kStartupTimeout);
    ASSERT_TRUE(view && view->on_screen()) << (view ? to_string(*view) : "(not readable)");
    // The editor's first paint compiles the software renderer's shaders, and every test account
    // starts with an empty shader cache.
    ASSERT_TRUE(board_.wait_for([](const json&) { return true; }, kScenarioTimeout))
        << "the whiteboard never reported its state";
    ASSERT_TRUE(activate(*window_));

    ASSERT_TRUE(draw_filled("r", kBoxFrom, kBoxTo, "blue", "#a5d8ff"));
    ASSERT_TRUE(draw_filled("o", kEllipseFrom, kEllipseTo, "yellow", "#ffec99"));
    ASSERT_TRUE(board_.draw(*window_, "a", kArrowFrom, kArrowTo));
    press_keys("t");
    const auto text_at = page_point(*window_, kTextAt.x, kTextAt.y);
    ASSERT_TRUE(text_at);
    click_at(*text_at);
    type_text(kText);
    press_keys("Escape");
    const auto written = board_.wait_for(
        [](const json& s) {
            const json& last = s.at("elements").back();
            return last.value("type", "") == "text" && last.value("text", "") == kText &&
                   !s.value("editingText", true);
        },
        kSettleTimeout);
    ASSERT_TRUE(written) << "the text was not written: "
                         << (board_.state() ? board_.state()->dump() : "(no state)");
    // Nothing selected, so no handles in the picture: a click on the empty canvas.
    const auto empty = page_point(*window_, kProbes[2].x, kProbes[2].y);
    ASSERT_TRUE(empty);
    click_at(*empty);
    ASSERT_TRUE(board_.wait_for(
        [](const json& s) { return s.at("selected").empty() && !s.value("editingText", true); },
        kSettleTimeout));
    const auto inner = inner_geometry(*window_);
    ASSERT_TRUE(inner);

    // The drawing reaches the screen a little after the editor has drawn it: capture until the
    // picture holds it.
    const fs::path capture = home_.root() / "screenshot.png";
    std::string failure;
    const bool taken = poll_until(kSettleTimeout, [&] {
        // Without time stamps, so taking it again changes the file only when the picture changes.
        const auto result = run_command({"import", "-window", *window_, "-define",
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

    // The editor's fonts, the hand-lettered one of the text among them, came from the fixture
    // server, and nothing from anywhere else (the editor would fall back to a CDN).
    const auto fonts = board_.fonts_loaded();
    EXPECT_TRUE(
        std::any_of(fonts.begin(), fonts.end(),
                    [](const std::string& font) { return font.starts_with("/fonts/Excalifont/"); }))
        << "fonts loaded: " << fonts.size();
    EXPECT_EQ(board_.requests_that_left(), std::vector<std::string>{});

    const fs::path destination = screenshot_destination();
    fs::create_directories(destination.parent_path());
    fs::copy_file(capture, destination, fs::copy_options::overwrite_existing);
    std::cout << "screenshot written to " << destination << "\n";
}

}  // namespace
}  // namespace halvik::e2e
