// The site Halvik ships for, as its users meet it: the published Excalidraw editor (built from
// the npm registry by scripts/build-whiteboard.sh) on 127.0.0.1, driven with the real keyboard
// and mouse. The editor makes its links and its save anchors through document.createElement
// and handles Control shortcuts of its own, all of which meet the page scripts here. What it
// draws is read through the page's probe; what it saves, from the Downloads folder; what it
// opens, from the recorder installed as the desktop's browser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "harness/app_test.h"
#include "harness/files.h"
#include "harness/page_reports.h"
#include "harness/poll.h"
#include "harness/url_recorder.h"
#include "harness/whiteboard.h"
#include "harness/x_input.h"

namespace halvik::e2e {
namespace {

using nlohmann::json;

// The parts of the editor's interface the tests press or read.
const Whiteboard::Targets kTargets{
    {"png-button", ".ImageExportModal__settings__buttons__button"},
    {"docs-link", ".HelpDialog__header a[href*='docs.excalidraw.com']"},
    {"blog-link", ".HelpDialog__header a[href*='blog']"},
};

std::vector<std::string> ids_of(const json& state) {
    std::vector<std::string> ids;
    for (const auto& element : state.at("elements")) ids.push_back(element.at("id"));
    return ids;
}

// The files in `files` whose names end in `extension`.
FileContents with_extension(const FileContents& files, std::string_view extension) {
    FileContents found;
    for (const auto& [name, bytes] : files) {
        if (name.ends_with(extension)) found.emplace(name, bytes);
    }
    return found;
}

std::string names_of(const FileContents& files) {
    std::string names;
    for (const auto& [name, bytes] : files) names += (names.empty() ? "" : ", ") + name;
    return names.empty() ? "(none)" : names;
}

// A PNG file's signature and header chunk; "" when `bytes` hold them, else what is wrong.
std::string png_fault(const std::string& bytes) {
    static const std::string kSignature("\x89PNG\r\n\x1a\n", 8);
    if (bytes.size() < 33) return "only " + std::to_string(bytes.size()) + " bytes";
    if (bytes.compare(0, 8, kSignature) != 0) return "no PNG signature";
    if (bytes.compare(8, 8, std::string("\0\0\0\x0dIHDR", 8)) != 0) return "no IHDR chunk first";
    const auto big_endian = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    if (big_endian(16) == 0 || big_endian(20) == 0) return "an empty image";
    return "";
}

class RealWhiteboardTest : public AppTest {
  protected:
    // Starts the application on the whiteboard (behind the start page when asked), with the
    // recorder as the desktop's browser, and makes its window the active one.
    bool open(bool behind_start_page = false) {
        if (!board_.failure().empty()) {
            ADD_FAILURE() << board_.failure();
            return false;
        }
        recorder_.emplace(home_);
        AppProcess& app = start(
            documents_for(behind_start_page ? board_.start_url() : board_.url()), board_.launch());
        window_ = window_of(app);
        if (!window_) return false;
        // The editor's first render compiles the software renderer's shaders.
        if (!board_.wait_for([](const json&) { return true; }, kScenarioTimeout)) {
            ADD_FAILURE() << "the whiteboard never reported its state";
            return false;
        }
        if (!activate(*window_)) {
            ADD_FAILURE() << "the window never became active";
            return false;
        }
        return true;
    }

    std::optional<json> draw(const std::string& tool_key, ScreenPoint from, ScreenPoint to) {
        auto drawn = board_.draw(*window_, tool_key, from, to);
        if (!drawn) ADD_FAILURE() << "no element drawn; last state: " << describe_state();
        return drawn;
    }

    std::string describe_state() const {
        const auto now = board_.state();
        return now ? now->dump() : "(none)";
    }

    bool click_target(const std::string& target) {
        const auto at = board_.target_point(*window_, target, kSettleTimeout);
        if (!at) {
            ADD_FAILURE() << "no " << target << " on screen; last state: " << describe_state();
            return false;
        }
        click_at(*at);
        return true;
    }

    FileContents wait_for_files(std::string_view extension, std::size_t count) {
        poll_until(kSettleTimeout, [&] {
            return with_extension(files_in(home_.downloads()), extension).size() >= count;
        });
        return with_extension(files_in(home_.downloads()), extension);
    }

    // Nothing left the machine.
    void TearDown() override {
        EXPECT_EQ(board_.requests_that_left(), std::vector<std::string>{});
        AppTest::TearDown();
    }

    Whiteboard board_{server_, kTargets};
    std::optional<UrlRecorder> recorder_;
    std::optional<WindowId> window_;
};

TEST_F(RealWhiteboardTest, ControlSSavesTheDrawingAndThePngButtonSavesAnImageOnceEach) {
    ASSERT_TRUE(open());
    const auto drawn = draw("r", {250, 200}, {450, 330});
    ASSERT_TRUE(drawn);
    ASSERT_EQ(drawn->at("elements").size(), 1u);
    const json rectangle = drawn->at("elements").at(0);
    EXPECT_EQ(rectangle.value("type", ""), "rectangle");

    press_keys("ctrl+s");
    const FileContents saved = wait_for_files(".excalidraw", 1);
    ASSERT_EQ(saved.size(), 1u) << "in Downloads: " << names_of(files_in(home_.downloads()));
    const json scene = json::parse(saved.begin()->second, nullptr, /*allow_exceptions=*/false);
    ASSERT_TRUE(scene.is_object()) << "the saved file is not JSON";
    EXPECT_EQ(scene.value("type", ""), "excalidraw");
    ASSERT_TRUE(scene.contains("elements"));
    const auto& elements = scene.at("elements");
    const auto shape = std::find_if(elements.begin(), elements.end(), [&](const json& e) {
        return e.value("id", "") == rectangle.at("id").get<std::string>();
    });
    ASSERT_NE(shape, elements.end()) << "the drawn rectangle is not in the file";
    EXPECT_EQ(shape->value("type", ""), "rectangle");
    EXPECT_NEAR(shape->value("width", 0.0), rectangle.at("width").get<double>(), 1.0);
    EXPECT_NEAR(shape->value("height", 0.0), rectangle.at("height").get<double>(), 1.0);

    // Saved once: the image export that follows lands after any second copy would have.
    press_keys("ctrl+shift+e");
    ASSERT_TRUE(click_target("png-button"));
    const FileContents images = wait_for_files(".png", 1);
    ASSERT_EQ(images.size(), 1u) << "in Downloads: " << names_of(files_in(home_.downloads()));
    EXPECT_EQ(png_fault(images.begin()->second), "") << images.begin()->first;

    // And the image once: a second save, after it, is the next file to land.
    press_keys("Escape");
    ASSERT_TRUE(board_.wait_for([](const json& s) { return s.at("openDialog").is_null(); },
                                kSettleTimeout));
    press_keys("ctrl+s");
    wait_for_files(".excalidraw", 2);
    const FileContents all = files_in(home_.downloads());
    EXPECT_EQ(with_extension(all, ".excalidraw").size(), 2u) << names_of(all);
    EXPECT_EQ(with_extension(all, ".png").size(), 1u) << names_of(all);
    EXPECT_EQ(all.size(), 3u) << names_of(all);
}

TEST_F(RealWhiteboardTest, HelpDialogLinksReachTheBrowserOnceEach) {
    ASSERT_TRUE(open());
    press_keys("shift+slash");
    const auto help = board_.wait_for(
        [](const json& s) {
            return s.at("targets").contains("docs-link") && s.at("targets").contains("blog-link");
        },
        kSettleTimeout);
    ASSERT_TRUE(help) << "no help dialog with links; last state: " << describe_state();
    const std::string docs = help->at("targets").at("docs-link").at("href");
    const std::string blog = help->at("targets").at("blog-link").at("href");

    ASSERT_TRUE(click_target("docs-link"));
    recorder_->wait_for(1, kSettleTimeout);
    // A second copy of the first would come before the second link's address.
    ASSERT_TRUE(click_target("blog-link"));
    recorder_->wait_for(2, kSettleTimeout);
    EXPECT_EQ(recorder_->opened(), (std::vector<std::string>{docs, blog}));

    // The editor stayed: one load of it, still showing the dialog.
    const auto now = board_.state();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->value("load", 0), 1);
    EXPECT_EQ(now->value("href", ""), board_.url());
    EXPECT_EQ(count_gets(server_, "/"), 1u);
}

// The editor zooms its canvas with Control and =, - and 0, and moves the selected element down
// and up the stack with Control and [ and ]: the keys do that and nothing else, so the page's
// zoom and its place in the history stay as they were.
TEST_F(RealWhiteboardTest, ControlShortcutsTheEditorHandlesDoOnlyWhatTheEditorDoes) {
    ASSERT_TRUE(open(/*behind_start_page=*/true));
    const auto first = board_.wait_for(
        [](const json& s) { return s.value("historyLength", 0) == 2; }, kSettleTimeout);
    ASSERT_TRUE(first) << "no page behind the whiteboard; last state: " << describe_state();
    const std::string href = first->at("href");

    ASSERT_TRUE(draw("r", {250, 200}, {450, 330}));
    const auto both = draw("r", {350, 260}, {560, 420});
    ASSERT_TRUE(both);
    const std::vector<std::string> drawn_order = ids_of(*both);
    ASSERT_EQ(drawn_order.size(), 2u);
    // The second one is selected: it goes below the first and back on top.
    const std::vector<std::string> swapped{drawn_order[1], drawn_order[0]};

    struct Step {
        const char* keys;
        double zoom;
        std::vector<std::string> order;
    };
    const Step steps[] = {
        {"ctrl+bracketleft", 1.0, swapped}, {"ctrl+bracketright", 1.0, drawn_order},
        {"ctrl+equal", 1.1, drawn_order},   {"ctrl+equal", 1.2, drawn_order},
        {"ctrl+minus", 1.1, drawn_order},   {"ctrl+0", 1.0, drawn_order},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.keys);
        press_keys(step.keys);
        const auto after = board_.wait_for(
            [&](const json& s) {
                return std::abs(s.value("zoom", 0.0) - step.zoom) < 0.001 &&
                       ids_of(s) == step.order;
            },
            kSettleTimeout);
        ASSERT_TRUE(after) << "last state: " << describe_state();
        EXPECT_TRUE(after->at("htmlZoom").is_null()) << after->dump();
        EXPECT_EQ(after->value("rootZoom", "?"), "") << after->dump();
        EXPECT_EQ(after->value("historyLength", 0), 2) << after->dump();
        EXPECT_EQ(after->value("href", ""), href) << after->dump();
        EXPECT_EQ(after->value("load", 0), 1) << after->dump();
    }
    EXPECT_EQ(board_.start_loads(), 1u) << "the window went back to the page before";
}

}  // namespace
}  // namespace halvik::e2e
