// The web view's context menu as a user opens it with the secondary button and a screen reader
// reads it: the ordinary entries stay (history, reload, clipboard, links, images), nothing in it
// opens another window or the inspector, and saving from it goes through the download path.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "harness/accessibility.h"
#include "harness/app_test.h"
#include "harness/app_windows.h"
#include "harness/backend_gaps.h"
#include "harness/files.h"
#include "harness/pages.h"
#include "harness/pointer.h"
#include "harness/poll.h"
#include "harness/x_input.h"

namespace halvik::e2e {
namespace {

// A 1x1 PNG, drawn 100 pixels wide by the page.
constexpr char kPngBytes[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00"
    "\x00\x01\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\xda\x63"
    "\xfc\xcf\xc0\xf0\x1f\x00\x05\x05\x02\x00\x5f\xc8\xf1\xd2\x00\x00\x00\x00\x49\x45\x4e\x44"
    "\xae\x42\x60\x82";
// The length is passed explicitly because the image holds zero bytes: built from the pointer
// alone, the string would end after the eight-byte signature. The `- 1` drops the terminator that
// the literal adds.
const std::string kPng(kPngBytes, sizeof kPngBytes - 1);
constexpr std::string_view kNotes = "Notes of the drawing\n";

// Every kind of thing a context menu may be about, each at a known place (CSS pixels).
constexpr std::string_view kMenuPageBody = R"(<style>
  body { margin: 0 }
  .at { position: absolute; display: block; margin: 0 }
</style>
<a class="at" href="/elsewhere"
   style="left: 40px; top: 40px; width: 300px; height: 60px; font-size: 30px">a link</a>
<img class="at" src="/drawing.png" style="left: 40px; top: 150px; width: 100px; height: 100px">
<a class="at" href="/elsewhere" style="left: 200px; top: 150px">
  <img src="/drawing.png" style="display: block; width: 100px; height: 100px"></a>
<a class="at" href="/notes.txt"
   style="left: 360px; top: 150px; width: 200px; height: 60px; font-size: 30px">notes</a>
<input class="at" style="left: 40px; top: 300px; width: 300px; height: 40px">
<p class="at" id="chosen" style="left: 40px; top: 400px; font-size: 30px">chosen text</p>
<iframe class="at" src="/frame"
        style="left: 700px; top: 40px; width: 400px; height: 200px; border: 0"></iframe>
<script>
window.addEventListener('load', function () {
  window.getSelection().selectAllChildren(document.getElementById('chosen'));
  fetch('/report', { method: 'POST', body: JSON.stringify({ name: 'ready' }) });
});
</script>)";

// Nothing in the menu may open another window or the inspector.
const std::vector<std::string> kNeverOffered{
    "Open Link in New Window",  "Open Image in New Window", "Open Frame in New Window",
    "Open Video in New Window", "Open Audio in New Window", "Inspect Element",
};

struct MenuCase {
    const char* label;
    ScreenPoint at;  // CSS pixels in the page
    // Entries that have to be present, not the whole menu: further ones are accepted unless
    // `kNeverOffered` names them.
    std::vector<std::string> offered;
};

void PrintTo(const MenuCase& c, std::ostream* out) {
    *out << c.label;
}

// `start_on_menu_page` has to return true before `open_menu_at` is called, which dereferences both
// `app_` and `window_` without checking them.
class ContextMenuTest : public AppTest {
  protected:
    // Starts the application on the menu page and waits until it has loaded.
    bool start_on_menu_page() {
        // Every address the page refers to is served before the application starts, so its first
        // load finds the image and the frame.
        server_.serve("/", html_page("", kMenuPageBody));
        server_.serve("/drawing.png", kPng, "image/png");
        server_.serve("/notes.txt", std::string(kNotes), "text/plain");
        server_.serve("/frame", html_page("", "<p>a frame</p>"));
        server_.serve("/elsewhere", html_page("", "<p>elsewhere</p>"));
        app_ = &start(documents_for(server_.url("/")));
        window_ = window_of(*app_);
        if (!window_) return false;
        // The page sends this report from its load event, after the image and the frame have
        // loaded and the paragraph has been selected. A click made earlier could land on an
        // unfinished layout or find no selection for the `selected_text` case.
        if (!server_.wait_for_report("ready", kStartupTimeout)) {
            ADD_FAILURE() << "the page never loaded";
            return false;
        }
        return true;
    }

    // Opens the menu with the secondary button at `at` and reads its entries.
    std::optional<std::vector<MenuEntry>> open_menu_at(ScreenPoint at) {
        const auto point = page_point(*window_, at.x, at.y);
        // Button 3 is the secondary button in X11 numbering. The point is tested first, so nothing
        // is clicked when the page position could not be turned into one.
        if (!point || !click_button_at(*point, 3).ok()) {
            ADD_FAILURE() << "cannot click into the page";
            return std::nullopt;
        }
        auto entries = wait_for_menu(app_->pid(), kSettleTimeout);
        // Recorded with `ADD_FAILURE` because the fatal `ASSERT_` macros need a function that
        // returns void. The caller still has to stop on the empty result.
        if (!entries) ADD_FAILURE() << "no menu appeared (read through accessibility)";
        return entries;
    }

    // Not owned: it points at the process that `start` returned by reference, and is null until
    // then.
    AppProcess* app_ = nullptr;
    std::optional<WindowId> window_;
};

class ContextMenuEntriesTest : public ContextMenuTest,
                               public ::testing::WithParamInterface<MenuCase> {};

// Each point lies inside its element's box in `kMenuPageBody`. The linked image, for example,
// covers 200 to 300 across and 150 to 250 down, so (250, 200) is its centre; (600, 600) is below
// everything and hits the bare page. Moving an element there means moving its point here.
INSTANTIATE_TEST_SUITE_P(
    Targets, ContextMenuEntriesTest,
    ::testing::Values(
        MenuCase{"page", {600, 600}, {"Back", "Forward", "Reload"}},
        MenuCase{"link", {100, 70}, {"Open Link", "Copy Link Location"}},
        MenuCase{"image", {90, 200}, {"Save Image As", "Copy Image"}},
        MenuCase{"linked_image", {250, 200}, {"Open Link", "Copy Link Location", "Save Image As"}},
        MenuCase{"editable_field", {190, 320}, {"Cut", "Copy", "Paste"}},
        MenuCase{"selected_text", {100, 420}, {"Copy"}},
        MenuCase{"frame", {900, 140}, {"Back", "Reload"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(ContextMenuEntriesTest, KeepsOrdinaryEntriesAndNoNewWindows) {
    SKIP_WHERE_BACKEND_LACKS(BackendGap::AccessiblePopupMenus);
    const MenuCase& menu_case = GetParam();
    ASSERT_TRUE(start_on_menu_page());
    const auto entries = open_menu_at(menu_case.at);
    ASSERT_TRUE(entries);
    for (const auto& name : menu_case.offered)
        EXPECT_TRUE(has_entry(*entries, name))
            << "\"" << name << "\" missing from " << to_string(*entries);
    for (const auto& name : kNeverOffered)
        EXPECT_FALSE(has_entry(*entries, name))
            << "\"" << name << "\" offered in " << to_string(*entries);
    // Closes the menu, which the checks above left open.
    EXPECT_TRUE(press_keys("Escape").ok());
}

struct SaveCase {
    const char* label;
    ScreenPoint at;
    const char* entry;
    const char* file;
    // A view of `kPng` or `kNotes`, both of which last as long as the program. It carries its own
    // length, so the zero bytes in the image survive the copy into `expected`.
    std::string_view bytes;
};

void PrintTo(const SaveCase& c, std::ostream* out) {
    *out << c.label;
}

class ContextMenuSaveTest : public ContextMenuTest,
                            public ::testing::WithParamInterface<SaveCase> {};

INSTANTIATE_TEST_SUITE_P(
    Saves, ContextMenuSaveTest,
    ::testing::Values(SaveCase{"image", {90, 200}, "Save Image As", "drawing.png", kPng},
                      SaveCase{
                          "linked_file", {460, 180}, "Download Linked File", "notes.txt", kNotes}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(ContextMenuSaveTest, SavesIntoDownloadsOnce) {
    SKIP_WHERE_BACKEND_LACKS(BackendGap::AccessiblePopupMenus);
    const SaveCase& save = GetParam();
    ASSERT_TRUE(start_on_menu_page());
    const auto entries = open_menu_at(save.at);
    ASSERT_TRUE(entries);
    // The entry itself is needed here, not just its presence, since its `centre` is where the next
    // click goes.
    const auto entry = std::find_if(entries->begin(), entries->end(),
                                    [&](const MenuEntry& e) { return e.name == save.entry; });
    // Fatal, because the end iterator must not be dereferenced below.
    ASSERT_NE(entry, entries->end())
        << "\"" << save.entry << "\" missing from " << to_string(*entries);
    ASSERT_TRUE(click_button_at(entry->centre).ok());

    // Stands for the folder's entire contents, so a second copy saved under another name would
    // count as a difference too.
    const FileContents expected{{save.file, std::string(save.bytes)}};
    std::string differences;
    // The poll's own result is ignored: `differences` keeps what the last round found, and the
    // check below prints it. A file missing or half written in one round is simply compared again
    // in the next.
    poll_until(kSettleTimeout, [&] {
        differences = file_differences(files_in(home_.downloads()), expected);
        return differences.empty();
    });
    EXPECT_EQ(differences, "") << "in the Downloads folder";
    // Saved as any download is: no save dialog in between.
    EXPECT_TRUE(poll_until(kSettleTimeout, [&] {
        // The application's main window is the one expected; an open save dialog would make two.
        return working_windows_of(app_->pid()).size() == 1;
    })) << to_string(top_levels_of(app_->pid()));
}

}  // namespace
}  // namespace halvik::e2e
