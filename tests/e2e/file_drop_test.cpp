// Files dragged onto the window from another program never reach the page: its drag and drop
// handlers see nothing of them, and a page without handlers is not replaced by the file. Text
// dragged the same way still reaches the page, which shows the drags do arrive at the window.
#include <gtest/gtest.h>

#include <string>

#include "harness/app_test.h"
#include "harness/drag_source.h"
#include "harness/page_life.h"
#include "harness/pages.h"
#include "harness/poll.h"
#include "harness/run_command.h"
#include "harness/x_input.h"

namespace halvik::e2e {
namespace {

using nlohmann::json;

constexpr std::string_view kDraggedText = "a line of text";
// Where the drags are dropped, in CSS pixels of the page.
constexpr ScreenPoint kDropPoint{600, 400};

// Keeps every drag event the page sees, with what it carries; at a drop of text it reports the
// whole log, so the report holds everything that came before.
constexpr std::string_view kDropLogPage = R"(<style>body { margin: 0; height: 100vh }</style>
<script>
var seen = [];
['dragenter', 'dragover', 'dragleave', 'drop'].forEach(function (type) {
  document.addEventListener(type, function (event) {
    event.preventDefault();  // accept whatever comes, as a drop zone does
    var transfer = event.dataTransfer;
    var entry = { type: type, types: Array.from(transfer.types), files: transfer.files.length };
    if (type === 'drop') entry.text = transfer.getData('text/plain');
    var last = seen[seen.length - 1];
    if (type === 'dragover' && last && last.type === 'dragover') return;  // one per run
    seen.push(entry);
    if (type === 'drop' && entry.files === 0 && entry.text)
      fetch('/report', { method: 'POST', body: JSON.stringify({ name: 'log', seen: seen }) });
  }, true);
});
window.addEventListener('load', function () {
  fetch('/report', { method: 'POST', body: JSON.stringify({ name: 'ready' }) });
});
</script>)";

class FileDropTest : public AppTest {
  protected:
    std::optional<WindowId> start_on(const std::string& page) {
        server_.serve("/", page);
        app_ = &start(documents_for(server_.url("/")));
        return window_of(*app_);
    }

    // Drags out of `source` onto the page and waits until the drag is over.
    void drag_onto_page(const DragSource& source, const WindowId& window) {
        const auto source_window = source.wait_for_window(kSettleTimeout);
        ASSERT_TRUE(source_window) << "the drag source showed no window";
        const auto area = inner_geometry(*source_window);
        ASSERT_TRUE(area);
        const auto to = page_point(window, kDropPoint.x, kDropPoint.y);
        ASSERT_TRUE(to);
        // Off the source first: a synchronous move to where the pointer already is never ends.
        run_command({"xdotool", "mousemove", std::to_string(to->x), std::to_string(to->y)});
        ASSERT_TRUE(drag({area->x + area->width / 2, area->y + area->height / 2}, *to).ok());
        ASSERT_TRUE(source.wait_for_drag_end(kSettleTimeout))
            << "the drag never ended: " << describe_drags(source.events());
    }

    std::filesystem::path dragged_file() {
        return write_text(home_.root(), "dropped drawing.excalidraw", "{\"type\": \"excalidraw\"}");
    }

    AppProcess* app_ = nullptr;
};

TEST_F(FileDropTest, PageHandlersNeverSeeDraggedFiles) {
    const auto window = start_on(html_page("", kDropLogPage));
    ASSERT_TRUE(window);
    ASSERT_TRUE(server_.wait_for_report("ready", kStartupTimeout)) << "the page never loaded";

    {
        const auto files = DragSource::offering_files({dragged_file()}, home_.root() / "files");
        drag_onto_page(files, *window);
        if (HasFatalFailure()) return;
        EXPECT_EQ(files.events().front(), "begin") << describe_drags(files.events());
        for (const auto& event : files.events())
            EXPECT_FALSE(event.starts_with("data "))
                << "something took the files: " << describe_drags(files.events());
    }
    const auto text = DragSource::offering_text(std::string(kDraggedText), home_.root() / "text");
    drag_onto_page(text, *window);
    if (HasFatalFailure()) return;

    const auto log = server_.wait_for_report("log", kSettleTimeout);
    ASSERT_TRUE(log) << "the page never got the dragged text; the drag: "
                     << describe_drags(text.events());
    bool text_dropped = false;
    for (const auto& entry : log->at("seen")) {
        EXPECT_EQ(entry.value("files", -1), 0) << "the page saw files: " << entry.dump();
        for (const auto& type : entry.value("types", json::array()))
            EXPECT_TRUE(type != "Files" && type != "text/uri-list")
                << "the page saw the file drag: " << entry.dump();
        if (entry.value("type", "") == "drop")
            text_dropped = entry.value("text", "") == kDraggedText;
    }
    EXPECT_TRUE(text_dropped) << log->dump();
}

TEST_F(FileDropTest, FileDroppedOnPlainPageLeavesThePageInPlace) {
    // Without handlers of its own a page would be replaced by a file dropped on it.
    const auto window = start_on(living_page());
    ASSERT_TRUE(window);
    const auto life = wait_for_life(server_, "", 0, kStartupTimeout);
    ASSERT_TRUE(life) << "the page never reported";

    const auto files = DragSource::offering_files({dragged_file()}, home_.root() / "files");
    drag_onto_page(files, *window);
    if (HasFatalFailure()) return;

    const auto now = page_lives(server_);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_TRUE(wait_for_life(server_, life->token, now.front().count, kSettleTimeout))
        << "the page stopped after the drop";
    EXPECT_EQ(page_lives(server_).size(), 1u) << "the page was loaded again";
}

}  // namespace
}  // namespace halvik::e2e
