// A file input as a user works it: a real click opens the desktop's file chooser as a dialog of
// the main window; the file chosen there reaches the page with its name and bytes, and a form
// uploads it; a cancelled chooser gives the page nothing.
#include <gtest/gtest.h>

#include <string>

#include "harness/app_test.h"
#include "harness/app_windows.h"
#include "harness/file_chooser.h"
#include "harness/fixtures.h"
#include "harness/pages.h"
#include "harness/pointer.h"
#include "harness/poll.h"
#include "harness/upload_receiver.h"
#include "harness/x_input.h"

namespace halvik::e2e {
namespace {

using nlohmann::json;

// Where the page puts its controls, in CSS pixels.
constexpr ScreenPoint kPickerCentre{170, 60};
// The middle of the upload button in picker_page: left 20 plus half of 200 gives 120, top 150 plus
// half of 60 gives 180. The file input's centre follows the same way, so a change to either style
// there needs a change here.
constexpr ScreenPoint kSendCentre{120, 180};

// Both controls are positioned absolutely, so a click aimed at a fixed page point hits them
// whatever the fonts. `upload_url` goes into the attribute unescaped and must hold no double
// quote.
std::string picker_page(const std::string& upload_url) {
    return html_page(
        "<style>body { margin: 0 }</style>",
        "<form method=\"post\" enctype=\"multipart/form-data\" action=\"" + upload_url +
            "\">\n"
            "<input id=\"picker\" name=\"drawing\" type=\"file\" style=\"position: absolute; "
            "left: 20px; top: 20px; width: 300px; height: 80px\">\n"
            "<input type=\"hidden\" name=\"note\" value=\"from the page\">\n"
            "<button type=\"submit\" style=\"position: absolute; left: 20px; top: 150px; "
            "width: 200px; height: 60px\">Upload</button>\n"
            "</form>\n" +
            fixture_script("post_report.js") + fixture_script("file_picker.js"));
}

// Text, then every byte value: what a file carries, not only what text carries.
std::string drawing_bytes() {
    // 23 bytes of text, so the whole content is 23 + 256 = 279 bytes.
    std::string bytes = "{\"type\": \"excalidraw\"}\n";
    // The counter is an int because a char could never reach 256 and the loop would not end. The
    // first byte added is a NUL, which std::string keeps as content.
    for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
    return bytes;
}

// Numbers, because a JSON string cannot carry arbitrary bytes. The cast through unsigned char
// makes byte 0xFF 255; where char is signed it would otherwise turn into -1.
std::vector<int> as_numbers(const std::string& bytes) {
    std::vector<int> numbers;
    for (const char byte : bytes) numbers.push_back(static_cast<unsigned char>(byte));
    return numbers;
}

// open_chooser() fills `app_` and `window_`, so a test may use them only once it has checked that
// a chooser came back.
class FileChooserTest : public AppTest {
  protected:
    // Starts the application on the picker page and clicks the file input; returns the chooser.
    std::optional<TopLevel> open_chooser() {
        server_.serve("/", picker_page(receiver_.url("/upload")));
        app_ = &start(documents_for(server_.url("/")));
        window_ = window_of(*app_);
        if (!window_) return std::nullopt;
        // A click before the page has reported ready could land where no file input exists yet.
        if (!server_.wait_for_report("ready", kStartupTimeout)) {
            // gtest's ASSERT macros need a function returning void, so failures here are recorded
            // and an empty result lets the caller's ASSERT_TRUE end the test.
            ADD_FAILURE() << "the page never loaded";
            return std::nullopt;
        }
        const auto at = page_point(*window_, kPickerCentre.x, kPickerCentre.y);
        if (!at || !click_button_at(*at).ok()) {
            ADD_FAILURE() << "cannot click the file input";
            return std::nullopt;
        }
        // The main window is passed as already known, so that only a further window counts as the
        // chooser.
        auto chooser = wait_for_new_dialog(app_->pid(), {*window_}, kSettleTimeout);
        if (!chooser) {
            ADD_FAILURE() << "no file chooser appeared; the application's windows: "
                          << to_string(top_levels_of(app_->pid()));
            return std::nullopt;
        }
        EXPECT_EQ(chooser->transient_for, *window_) << to_string(*chooser);
        EXPECT_TRUE(chooser->modal) << to_string(*chooser);
        // Key presses go to the active window, and both tests work the chooser by keyboard next.
        if (!activate(chooser->id)) ADD_FAILURE() << "the chooser never took the focus";
        return chooser;
    }

    UploadReceiver receiver_;
    AppProcess* app_ = nullptr;
    std::optional<WindowId> window_;
};

TEST_F(FileChooserTest, ChosenFileReachesThePageAndUploads) {
    // Written before the chooser opens, so the path exists when it is typed. The space in the name
    // has to survive both the page's report and the upload.
    const auto file = write_text(home_.root(), "floor plan.excalidraw", drawing_bytes());
    const auto chooser = open_chooser();
    ASSERT_TRUE(chooser);

    // A path typed into the chooser's location field, as a user may.
    ASSERT_EQ(choose_typed_path(app_->pid(), chooser->id, file.string()), "");

    const auto chosen = server_.wait_for_report("chosen", kSettleTimeout);
    ASSERT_TRUE(chosen) << "the page never saw a file";
    EXPECT_EQ(chosen->value("count", 0), 1);
    EXPECT_EQ(chosen->value("file", ""), "floor plan.excalidraw");
    EXPECT_EQ(chosen->value("size", 0u), drawing_bytes().size());
    EXPECT_EQ(chosen->value("bytes", std::vector<int>{}), as_numbers(drawing_bytes()))
        << "the page read other bytes than the file holds";

    const auto send = page_point(*window_, kSendCentre.x, kSendCentre.y);
    ASSERT_TRUE(send);
    ASSERT_TRUE(click_button_at(*send).ok());
    const auto parts = receiver_.wait_for_upload(kSettleTimeout);
    ASSERT_FALSE(parts.empty()) << "the form was never uploaded";
    // The loop checks only the parts it meets; without these flags an upload lacking one of them
    // would pass.
    bool found_file = false;
    bool found_note = false;
    for (const auto& part : parts) {
        if (part.field == "drawing") {
            found_file = true;
            EXPECT_EQ(part.filename, "floor plan.excalidraw");
            // Compared inside EXPECT_TRUE so that a mismatch prints a size and not 279 raw bytes.
            EXPECT_TRUE(part.content == drawing_bytes())
                << "the upload carried " << part.content.size() << " other bytes";
        } else if (part.field == "note") {
            found_note = true;
            EXPECT_EQ(part.content, "from the page");
        }
    }
    EXPECT_TRUE(found_file) << "the upload had no file part";
    EXPECT_TRUE(found_note) << "the upload had no field part";
    EXPECT_EQ(receiver_.uploads(), 1u);
}

TEST_F(FileChooserTest, CancelledChooserGivesThePageNothing) {
    const auto chooser = open_chooser();
    ASSERT_TRUE(chooser);

    ASSERT_TRUE(press_keys("Escape").ok());
    EXPECT_TRUE(wait_until_closed(chooser->id, kSettleTimeout)) << "the chooser stayed open";

    const auto cancelled = server_.wait_for_report("cancelled", kSettleTimeout);
    ASSERT_TRUE(cancelled) << "the page was never told the choice was cancelled";
    // The default of -1 makes a report without a count fail instead of passing as zero files.
    EXPECT_EQ(cancelled->value("count", -1), 0);
    // No waiting is needed: the cancelled report has already arrived, so this only looks for a
    // chosen report received by now.
    EXPECT_FALSE(server_.wait_for_report("chosen", 0s)) << "the page got a file nobody chose";
    EXPECT_TRUE(
        poll_until(kSettleTimeout, [&] { return working_windows_of(app_->pid()).size() == 1; }))
        << "only the main window is left: " << to_string(top_levels_of(app_->pid()));
}

}  // namespace
}  // namespace halvik::e2e
