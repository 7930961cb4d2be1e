// The tray icon as a desktop panel sees it: a StatusNotifierItem with the application's icon and a
// menu of Show, Hide and Quit, driven over D-Bus the way a panel clicks it. Hide minimises, Show
// (and a left click on the icon) brings the window back, Quit saves the window state and ends the
// program at once. A panel that starts after the application still gets the item; without one,
// an old-style (XEmbed) tray gets an icon instead, and only a panel counts as a way back to a
// closed window.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "harness/app_test.h"
#include "harness/backend_gaps.h"
#include "harness/files.h"
#include "harness/other_x_client.h"
#include "harness/page_life.h"
#include "harness/poll.h"
#include "harness/run_command.h"
#include "harness/tray_host.h"
#include "harness/window_state_file.h"
#include "harness/x_desktop.h"
#include "harness/x_input.h"
#include "harness/x_window.h"

namespace halvik::e2e {
namespace {

namespace fs = std::filesystem;

std::string describe(const std::optional<WindowView>& view) {
    return view ? to_string(*view) : std::string("(window not readable)");
}

// The tray of one running application, as the panel found it.
struct Tray {
    TrayItem item;
    nlohmann::json menu;
    std::string menu_path;
    std::map<std::string, int> entry_ids;  // by label
};

class TrayTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        start_panel();
    }

    void start_panel() {
        host_.emplace(home_.root() / "logs" / "tray-host");
        std::string why;
        ASSERT_TRUE(host_->wait_ready(kSettleTimeout, why)) << why;
    }

    // Starts the application on the living page and waits for its window and its tray item.
    AppProcess& start_living(Documents documents) {
        server_.serve("/", living_page());
        documents.window()["url"] = server_.url("/");
        return start(documents);
    }
    AppProcess& start_living() { return start_living(documents_for(server_.url("/"))); }

    std::optional<Tray> tray() {
        const auto item = host_->wait_for_item(kStartupTimeout);
        if (!item) {
            ADD_FAILURE() << "no tray item registered with the panel";
            return std::nullopt;
        }
        std::string why;
        const auto menu = host_->read_menu(*item, why);
        if (!menu) {
            ADD_FAILURE() << why;
            return std::nullopt;
        }
        Tray tray{*item, *menu, menu->value("menu_path", ""), {}};
        for (const auto& entry : menu->at("entries")) {
            tray.entry_ids[entry["properties"].value("label", "")] = entry.value("id", -1);
        }
        return tray;
    }

    nlohmann::json click(const Tray& tray, const std::string& label) {
        const auto id = tray.entry_ids.find(label);
        if (id == tray.entry_ids.end()) return {{"ok", false}, {"error", "no entry " + label}};
        return host_->click(tray.item, tray.menu_path, id->second);
    }

    // Clicks Quit and waits for the program to end; a reply may never come, as it ends at once.
    std::optional<ExitStatus> quit(const Tray& tray, AppProcess& app) {
        click(tray, "Quit");
        return app.wait_exit(kSettleTimeout);
    }

    std::optional<TrayHost> host_;
};

// The packaged image scaled to `size` pixels square by another scaler (ImageMagick), as RGBA.
std::optional<std::string> packaged_icon_rgba(int size, const fs::path& dir) {
    const fs::path out = dir / ("packaged-" + std::to_string(size) + ".rgba");
    const std::string geometry = std::to_string(size) + "x" + std::to_string(size) + "!";
    const auto result =
        run_command({"convert", (fs::path(HALVIK_SOURCE_DIR) / "app/png/icon_512.png").string(),
                     "-resize", geometry, "-depth", "8", "RGBA:" + out.string()});
    if (!result.ok()) return std::nullopt;
    return read_bytes(out);
}

// How far apart two images of the same size are: the mean difference of a channel over all
// pixels (0-255), colours weighted by their alpha, so the colour of a transparent pixel, which
// no panel shows, does not count. `argb` as IconPixmap carries it, `rgba` as decoders give it.
double mean_difference(const std::string& argb, const std::string& rgba) {
    const auto at = [](const std::string& bytes, std::size_t i) {
        return static_cast<int>(static_cast<std::uint8_t>(bytes[i]));
    };
    long total = 0;
    for (std::size_t pixel = 0; pixel + 4 <= argb.size(); pixel += 4) {
        const int alpha_a = at(argb, pixel);
        const int alpha_b = at(rgba, pixel + 3);
        total += std::abs(alpha_a - alpha_b);
        for (std::size_t channel = 0; channel < 3; ++channel) {
            total += std::abs(at(argb, pixel + 1 + channel) * alpha_a / 255 -
                              at(rgba, pixel + channel) * alpha_b / 255);
        }
    }
    return argb.empty() ? 255.0 : static_cast<double>(total) / static_cast<double>(argb.size());
}

// A property a menu entry leaves at its default when the entry does not carry it.
bool has_default(const nlohmann::json& properties, const char* name,
                 const nlohmann::json& default_value) {
    return !properties.contains(name) || properties[name] == default_value;
}

TEST_F(TrayTest, ItemShowsTheApplicationIconAndAMenuOfShowHideQuit) {
    AppProcess& app = start_living();
    ASSERT_TRUE(window_of(app));
    const auto found = tray();
    ASSERT_TRUE(found);

    const auto& entries = found->menu.at("entries");
    std::vector<std::string> labels;
    for (const auto& entry : entries) labels.push_back(entry["properties"].value("label", ""));
    EXPECT_EQ(labels, (std::vector<std::string>{"Show", "Hide", "Quit"})) << found->menu.dump(2);
    for (const auto& entry : entries) {
        const auto& properties = entry["properties"];
        SCOPED_TRACE(properties.dump());
        // Plain items: no separators, check marks, key hints, icons or submenus.
        EXPECT_TRUE(has_default(properties, "type", "standard"));
        EXPECT_TRUE(has_default(properties, "enabled", true));
        EXPECT_TRUE(has_default(properties, "visible", true));
        EXPECT_TRUE(has_default(properties, "toggle-type", ""));
        EXPECT_FALSE(properties.contains("shortcut"));
        EXPECT_TRUE(has_default(properties, "icon-name", ""));
        EXPECT_FALSE(properties.contains("icon-data"));
        EXPECT_FALSE(properties.contains("children-display"));
    }

    const auto& item = found->menu.at("item");
    SCOPED_TRACE(item.dump(2));
    EXPECT_EQ(item.value("Status", ""), "Active");
    EXPECT_EQ(item.value("Category", ""), "ApplicationStatus");
    EXPECT_EQ(item.value("Id", ""), kBundleIdentifier);
    EXPECT_EQ(item.value("Title", ""),
              packaged_documents().shell.at("package").value("product_name", ""));
    // A left click is the item's own action (Show); the panel opens the menu on a right click.
    EXPECT_EQ(item.value("ItemIsMenu", true), false);

    // The panel draws the application's own image, which the item sends as pixels at the sizes
    // panels draw, small and large.
    std::string why;
    const fs::path dir = home_.root() / "icon";
    fs::create_directories(dir);
    const auto images = host_->icon(found->item, dir, why);
    ASSERT_TRUE(images) << why;
    ASSERT_FALSE(images->empty()) << "the item has no icon pixmap";
    int smallest = 1 << 30;
    int largest = 0;
    for (const auto& image : *images) {
        const int width = image.value("width", 0);
        const int height = image.value("height", 0);
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        ASSERT_EQ(width, height) << "the image is not square";
        smallest = std::min(smallest, width);
        largest = std::max(largest, width);
        const auto argb = read_bytes(image.value("path", ""));
        ASSERT_TRUE(argb);
        ASSERT_EQ(argb->size(), static_cast<std::size_t>(width) * height * 4);
        const auto packaged = packaged_icon_rgba(width, dir);
        ASSERT_TRUE(packaged) << "ImageMagick could not scale the packaged image";
        ASSERT_EQ(packaged->size(), argb->size());
        // Two scalers differ by a few steps at edges (under 6 here at 22 px, under 2 from 32 px);
        // another image or another byte order is off by 60.
        EXPECT_LT(mean_difference(*argb, *packaged), 12.0)
            << "the tray icon is not the packaged image";
    }
    EXPECT_LE(smallest, 22) << "nothing for a small panel";
    EXPECT_GE(largest, 48) << "nothing for a panel at twice the scale";
}

TEST_F(TrayTest, HideMinimisesAndShowBringsTheSamePageBack) {
    AppProcess& app = start_living();
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    const auto found = tray();
    ASSERT_TRUE(found);
    const auto first = wait_for_life(server_, "", 0, kStartupTimeout);
    ASSERT_TRUE(first) << "the page never reported";

    // "Hide" minimises to the task bar; it does not withdraw the window.
    EXPECT_EQ(click(*found, "Hide").value("ok", false), true);
    auto view = wait_for_view(
        *window, [](const auto& v) { return v.minimised(); }, kSettleTimeout);
    EXPECT_TRUE(view && view->minimised()) << describe(view);

    EXPECT_EQ(click(*found, "Show").value("ok", false), true);
    view = wait_for_view(
        *window, [](const auto& v) { return v.on_screen(); }, kSettleTimeout);
    EXPECT_TRUE(view && view->on_screen()) << describe(view);

    // After a close request the window is withdrawn; Show brings it back all the same.
    ASSERT_TRUE(close_through_window_manager(*window).ok());
    view = wait_for_view(
        *window, [](const auto& v) { return v.withdrawn(); }, kSettleTimeout);
    ASSERT_TRUE(view && view->withdrawn()) << describe(view);
    const int before = page_lives(server_).back().count;
    EXPECT_EQ(click(*found, "Show").value("ok", false), true);
    view = wait_for_view(
        *window, [](const auto& v) { return v.on_screen(); }, kSettleTimeout);
    EXPECT_TRUE(view && view->on_screen()) << describe(view);

    EXPECT_TRUE(wait_for_life(server_, first->token, before, kSettleTimeout))
        << "the page stopped counting after Show";
    EXPECT_EQ(page_lives(server_).size(), 1u) << "the page was loaded again";
    EXPECT_FALSE(app.exit_status());
}

TEST_F(TrayTest, ShowBringsAWindowBehindAnotherApplicationToTheFront) {
    AppProcess& app = start_living();
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    const auto found = tray();
    ASSERT_TRUE(found);
    OtherWindow other("another application", home_.root() / "logs" / "other-window");
    const auto other_id = other.wait_for_id(kSettleTimeout);
    ASSERT_TRUE(other_id);
    ASSERT_TRUE(activate(*other_id));

    EXPECT_EQ(click(*found, "Show").value("ok", false), true);
    const auto view = wait_for_view(
        *window, [](const auto& v) { return v.on_screen() && v.active; }, kSettleTimeout);
    EXPECT_TRUE(view && view->on_screen() && view->active) << describe(view);
}

TEST_F(TrayTest, LeftClickOnTheIconBringsAClosedWindowBack) {
    AppProcess& app = start_living();
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    const auto found = tray();
    ASSERT_TRUE(found);
    ASSERT_TRUE(close_through_window_manager(*window).ok());
    auto view = wait_for_view(
        *window, [](const auto& v) { return v.withdrawn(); }, kSettleTimeout);
    ASSERT_TRUE(view && view->withdrawn()) << describe(view);

    EXPECT_EQ(host_->activate(found->item).value("ok", false), true);
    view = wait_for_view(
        *window, [](const auto& v) { return v.on_screen() && v.active; }, kSettleTimeout);
    EXPECT_TRUE(view && view->on_screen() && view->active) << describe(view);
    EXPECT_FALSE(app.exit_status());
}

TEST_F(TrayTest, QuitSavesTheWindowAndTheNextStartRestoresIt) {
    AppProcess& app = start_living();
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    const auto found = tray();
    ASSERT_TRUE(found);

    // Somewhere the window would not be placed by itself.
    ASSERT_TRUE(move_frame(*window, 140, 90).ok());
    ASSERT_TRUE(wait_for_frame_at(*window, 140, 90, kSettleTimeout))
        << "the window manager did not move the window";
    // The click comes over D-Bus and could overtake the move on its way through X.
    ASSERT_TRUE(handled_events_up_to_now(server_, *window));
    const auto inner = inner_geometry(*window);
    ASSERT_TRUE(inner);

    const auto exit = quit(*found, app);
    ASSERT_TRUE(exit) << "Quit did not end the application";
    EXPECT_EQ(exit->code, 0) << exit->describe();

    const auto bytes = read_bytes(window_state_path(home_));
    ASSERT_TRUE(bytes) << "Quit wrote no window-state file";
    EXPECT_EQ(bytes->size(), kOneRecordFileSize);
    const auto records = decode_state_file(*bytes);
    ASSERT_TRUE(records && records->size() == 1) << "the file does not decode";
    const StateRecord& saved = records->front();
    SCOPED_TRACE(to_string(saved));
    EXPECT_EQ(saved.label, "vorn");
    EXPECT_EQ(saved.width, 1200);
    EXPECT_EQ(saved.height, 780);
    EXPECT_EQ(saved.width, inner->width);
    EXPECT_EQ(saved.height, inner->height);
    EXPECT_EQ(saved.x, 140);
    EXPECT_EQ(saved.y, 90);
    EXPECT_EQ(saved.maximized, 0);
    EXPECT_EQ(saved.visible, 1);
    EXPECT_EQ(saved.decorated, 1);
    EXPECT_EQ(saved.fullscreen, 0);

    // The next start takes size and place from the file, not from the window entry.
    Documents documents = documents_for(server_.url("/"));
    documents.window()["width"] = 900;
    documents.window()["height"] = 600;
    AppProcess& again = start_living(documents);
    const auto second = window_of(again);
    ASSERT_TRUE(second);
    EXPECT_TRUE(wait_for_frame_at(*second, 140, 90, kSettleTimeout))
        << "restored frame: " << to_string(frame_geometry(*second).value_or(Geometry{}));
    const auto restored = inner_geometry(*second);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->width, 1200) << to_string(*restored);
    EXPECT_EQ(restored->height, 780) << to_string(*restored);
}

TEST_F(TrayTest, QuitAfterCloseSavesTheWindowAsHiddenAndTheNextStartShowsIt) {
    AppProcess& app = start_living();
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    const auto found = tray();
    ASSERT_TRUE(found);
    ASSERT_TRUE(close_through_window_manager(*window).ok());
    const auto view = wait_for_view(
        *window, [](const auto& v) { return v.withdrawn(); }, kSettleTimeout);
    ASSERT_TRUE(view && view->withdrawn()) << describe(view);

    const auto exit = quit(*found, app);
    ASSERT_TRUE(exit) << "Quit did not end the application";
    EXPECT_EQ(exit->code, 0) << exit->describe();
    const auto records = decode_state_file(read_bytes(window_state_path(home_)).value_or(""));
    ASSERT_TRUE(records && records->size() == 1) << "no readable window-state file";
    EXPECT_EQ(records->front().visible, 0) << to_string(records->front());

    AppProcess& again = start_living();
    const auto second = window_of(again);
    ASSERT_TRUE(second) << "the window saved as hidden was not shown at the next start";
    const auto shown = wait_for_view(
        *second, [](const auto& v) { return v.on_screen(); }, kSettleTimeout);
    EXPECT_TRUE(shown && shown->on_screen()) << describe(shown);
}

TEST_F(TrayTest, QuitExitsWithZeroWhenTheStateCannotBeWritten) {
    // A file where the configuration directory of the application should be.
    write_bytes(home_.config_dir() / kBundleIdentifier, "not a directory");
    AppProcess& app = start_living();
    ASSERT_TRUE(window_of(app));
    const auto found = tray();
    ASSERT_TRUE(found);

    const auto exit = quit(*found, app);
    ASSERT_TRUE(exit) << "Quit did not end the application";
    EXPECT_EQ(exit->code, 0) << exit->describe();
    EXPECT_EQ(read_bytes(home_.config_dir() / kBundleIdentifier), "not a directory");
}

// The panel comes and goes while the application runs. The application has no global shortcut
// here, so the tray is its only way back to a closed window: while no panel has the item, closing
// minimises the window to the task bar instead of hiding it.
class TrayPanelChangeTest : public TrayTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        old_style_.emplace(home_.root() / "logs" / "old-style-tray");
        std::string why;
        ASSERT_TRUE(old_style_->wait_ready(kSettleTimeout, why)) << why;
    }

    AppProcess& start_without_shortcut() {
        Documents documents = documents_for(server_.url("/"));
        documents.window()["activation_shortcut"] = "";
        return start_living(documents);
    }

    // Closes the window as a user does and waits until it is `expected`.
    template <class Expected>
    std::optional<WindowView> close_and_wait(const WindowId& window, Expected expected) {
        if (!close_through_window_manager(window).ok()) return std::nullopt;
        return wait_for_view(window, expected, kSettleTimeout);
    }

    std::optional<OldStyleTray> old_style_;
};

const auto minimised = [](const WindowView& v) { return v.minimised(); };
const auto withdrawn = [](const WindowView& v) { return v.withdrawn(); };
const auto on_screen = [](const WindowView& v) { return v.on_screen(); };

TEST_F(TrayPanelChangeTest, APanelStartedAfterTheApplicationGetsTheItem) {
    SKIP_WHERE_BACKEND_LACKS(BackendGap::XEmbedTrayIcon);
    AppProcess& app = start_without_shortcut();
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    // No panel yet: the old-style tray gets an icon, which is no way back to a closed window.
    const auto icon = old_style_->wait_for_dock(1, kStartupTimeout);
    ASSERT_TRUE(icon) << "no icon in the old-style tray; " << old_style_->transcript();
    auto view = close_and_wait(*window, minimised);
    ASSERT_TRUE(view && view->minimised()) << "closed without a panel: " << describe(view);

    start_panel();
    const auto found = tray();
    ASSERT_TRUE(found);
    EXPECT_TRUE(old_style_->wait_for_gone(*icon, kSettleTimeout))
        << "the old-style icon stayed beside the item; " << old_style_->transcript();
    EXPECT_EQ(click(*found, "Show").value("ok", false), true);
    view = wait_for_view(*window, on_screen, kSettleTimeout);
    ASSERT_TRUE(view && view->on_screen()) << describe(view);

    // Now the panel brings it back, so a close hides the window.
    view = close_and_wait(*window, withdrawn);
    EXPECT_TRUE(view && view->withdrawn()) << "closed with a panel: " << describe(view);
    EXPECT_EQ(click(*found, "Show").value("ok", false), true);
    view = wait_for_view(*window, on_screen, kSettleTimeout);
    EXPECT_TRUE(view && view->on_screen()) << describe(view);
    EXPECT_FALSE(app.exit_status());
}

TEST_F(TrayPanelChangeTest, WhenThePanelGoesTheOldStyleIconComesBackAndCloseMinimises) {
    SKIP_WHERE_BACKEND_LACKS(BackendGap::XEmbedTrayIcon);
    start_panel();
    AppProcess& app = start_without_shortcut();
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    ASSERT_TRUE(tray());
    EXPECT_FALSE(old_style_->wait_for_dock(1, std::chrono::milliseconds(0)))
        << "an old-style icon beside the item; " << old_style_->transcript();

    host_->stop();
    // The application has noticed once the old-style icon asks to be docked.
    ASSERT_TRUE(old_style_->wait_for_dock(1, kSettleTimeout))
        << "no old-style icon after the panel went; " << old_style_->transcript();
    const auto view = close_and_wait(*window, minimised);
    EXPECT_TRUE(view && view->minimised()) << "closed after the panel went: " << describe(view);
    EXPECT_FALSE(app.exit_status());
}

}  // namespace
}  // namespace halvik::e2e
