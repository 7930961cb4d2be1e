// The unread count a chat or mail site puts at the start of its title reaches the dock: the
// application sends Unity's launcher-entry Update for its own desktop file whenever the count
// changes (a packed application for its own), takes it away when the title has none, and answers
// a dock that asks later. A listener on the session bus plays the dock.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness/app_test.h"
#include "harness/fixtures.h"
#include "harness/launcher_entry_listener.h"
#include "harness/pages.h"
#include "harness/poll.h"
#include "harness/programs_under_test.h"
#include "harness/run_command.h"

namespace halvik::e2e {
namespace {

using nlohmann::json;

const std::string kAppUri = std::string("application://") + HALVIK_DESKTOP_ID + ".desktop";

struct Expected {
    std::int64_t count;
    bool visible;
};

class DockCountTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        if (HasFatalFailure()) return;
        dock_.emplace(home_.root() / "dock");
        std::string why;
        ASSERT_TRUE(dock_->wait_ready(kSettleTimeout, why)) << why;
    }

    std::optional<LauncherEntryListener> dock_;
};

TEST_F(DockCountTest, CountInThePageTitleReachesTheDockAndGoesAwayWithIt) {
    // Titles as sites write them; the one in between carries no count.
    const std::vector<std::string> titles = {"(3) Inbox", "Inbox", "[12] Chat", "Chat (4)"};
    const std::vector<Expected> expected = {{3, true}, {0, false}, {12, true}, {0, false}};
    server_.serve("/", html_page("", fixture_script("title_steps.js", json{{"titles", titles}})));
    AppProcess& app = start(documents_for(server_.url("/")));
    ASSERT_TRUE(window_of(app));

    for (std::size_t step = 0; step < expected.size(); ++step) {
        if (step > 0) server_.serve("/proceed-" + std::to_string(step), "go");
        const auto updates = dock_->wait_for_updates(step + 1, kSettleTimeout);
        ASSERT_GE(updates.size(), step + 1)
            << "no update for \"" << titles[step] << "\"; " << dock_->transcript();
        const LauncherUpdate& update = updates[step];
        EXPECT_EQ(update.app_uri, kAppUri) << to_string(update);
        EXPECT_EQ(update.count, expected[step].count) << titles[step] << ": " << to_string(update);
        EXPECT_EQ(update.count_visible, expected[step].visible)
            << titles[step] << ": " << to_string(update);
    }
    // Only changes are sent: one update per title.
    EXPECT_EQ(dock_->updates().size(), expected.size()) << to_string(dock_->updates());

    // A dock that comes later asks; the count is gone, as the last title says.
    const LauncherUpdate last = dock_->updates().back();
    const auto answer = dock_->query(last.sender, last.path);
    ASSERT_TRUE(answer) << "the application does not answer Query on " << last.path;
    EXPECT_EQ(answer->app_uri, kAppUri);
    EXPECT_EQ(answer->count, 0);
    EXPECT_EQ(answer->count_visible, false);
}

TEST_F(DockCountTest, DockStartedLaterLearnsTheCountByAskingAndTheCountGoesWithTheApplication) {
    server_.serve("/", html_page("<title>(7) Inbox</title>", ""));
    AppProcess& app = start(documents_for(server_.url("/")));
    ASSERT_TRUE(window_of(app));
    const auto updates = dock_->wait_for_updates(1, kSettleTimeout);
    ASSERT_EQ(updates.size(), 1u) << dock_->transcript();
    EXPECT_EQ(updates[0].count, 7) << to_string(updates[0]);

    const auto answer = dock_->query(updates[0].sender, updates[0].path);
    ASSERT_TRUE(answer) << "the application does not answer Query on " << updates[0].path;
    EXPECT_EQ(answer->app_uri, kAppUri);
    EXPECT_EQ(answer->count, 7);
    EXPECT_EQ(answer->count_visible, true);

    // Quitting takes the count off the dock: nothing would be left to clear it.
    app.terminate();
    const auto exit = app.wait_exit(kSettleTimeout);
    ASSERT_TRUE(exit && exit->code == 0) << (exit ? exit->describe() : "still running");
    const auto after = dock_->wait_for_updates(2, kSettleTimeout);
    ASSERT_EQ(after.size(), 2u) << "the count stayed after the application ended";
    EXPECT_EQ(after[1].count_visible, false) << to_string(after[1]);
}

TEST_F(DockCountTest, PackedApplicationCountsUnderItsOwnDesktopFile) {
    server_.serve("/", html_page("<title>[4] Board</title>", ""));
    const std::filesystem::path out = home_.root() / "packed";
    const std::vector<std::string> pack{
        pack_program_path(),         server_.url("/"), "--name",    "Counted Board", "--id",
        "org.example.counted-board", "--out",          out.string()};
    const CommandResult packed = run_command(pack, std::chrono::seconds(120));
    ASSERT_TRUE(packed.ok()) << packed.err << packed.out;
    // The folder beside the package holds the same tree, to run without installing.
    AppProcess& app = start_program(home_, out / "counted-board" / "bin" / "counted-board");
    ASSERT_TRUE(window_of(app));

    const auto updates = dock_->wait_for_updates(1, kSettleTimeout);
    ASSERT_EQ(updates.size(), 1u) << dock_->transcript();
    EXPECT_EQ(updates[0].app_uri, "application://org.example.counted_board.desktop")
        << to_string(updates[0]);
    EXPECT_EQ(updates[0].count, 4) << to_string(updates[0]);
    EXPECT_EQ(updates[0].count_visible, true) << to_string(updates[0]);
}

}  // namespace
}  // namespace halvik::e2e
