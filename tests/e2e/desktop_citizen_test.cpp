// The application as a member of the desktop: one running copy per session (starting it again
// brings that copy's window back and ends at once), a window the task bar knows by the
// application's own class and icon, and pages that follow the desktop's light or dark preference
// while it changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness/app_test.h"
#include "harness/desktop_portal.h"
#include "harness/other_x_client.h"
#include "harness/page_life.h"
#include "harness/page_reports.h"
#include "harness/pages.h"
#include "harness/poll.h"
#include "harness/run_command.h"
#include "harness/session_bus.h"
#include "harness/x_desktop.h"
#include "harness/x_input.h"
#include "harness/x_window.h"

namespace halvik::e2e {
namespace {

using json = nlohmann::json;

std::string describe(const std::optional<WindowView>& view) {
    return view ? to_string(*view) : std::string("(window not readable)");
}

bool on_screen_and_active(const WindowView& view) {
    return view.on_screen() && view.active;
}

// Every test here starts the application, and the tests run on a desktop share its session bus:
// a copy an earlier test left behind would answer this test's start instead of letting it run.
class DesktopCitizenTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        if (HasFatalFailure()) return;
        std::string why;
        ASSERT_TRUE(wait_for_bus_name_released(kApplicationBusName, kSettleTimeout, why)) << why;
    }

    std::filesystem::path helper_log(const std::string& name) {
        return home_.root() / "logs" / name;
    }
};

// ---- one copy per session ----

enum class Before {
    OnScreen,          // in front, active
    BehindAnother,     // on screen, another program's window active
    ClosedByManager,   // the window manager's close (WM_DELETE_WINDOW)
    HiddenByShortcut,  // the global activation shortcut
    Minimised,         // Ctrl+M: iconified, still mapped
};

struct SecondStartCase {
    const char* label;
    Before before;
};

void PrintTo(const SecondStartCase& c, std::ostream* out) {
    *out << c.label;
}

class SecondStartTest : public DesktopCitizenTest,
                        public ::testing::WithParamInterface<SecondStartCase> {
  protected:
    // Puts the first copy's window in the case's state and says what went wrong, if anything.
    std::string put_away(const WindowId& window, std::optional<OtherWindow>& other) {
        std::optional<WindowView> view;
        switch (GetParam().before) {
            case Before::OnScreen:
                return "";
            case Before::BehindAnother: {
                if (!other) other.emplace("another application", helper_log("other-window"));
                const auto other_id = other->wait_for_id(kSettleTimeout);
                if (!other_id) return "the other application showed no window";
                if (!activate(*other_id))
                    return "the other application's window never became active";
                view = view_of(window);
                return view && view->on_screen() && !view->active ? ""
                                                                  : "behind: " + describe(view);
            }
            case Before::ClosedByManager: {
                const auto closed = close_through_window_manager(window);
                if (!closed.ok()) return "wmctrl -c failed: " + closed.err;
                view = wait_for_view(
                    window, [](const auto& v) { return v.withdrawn(); }, kSettleTimeout);
                return view && view->withdrawn() ? "" : "after closing: " + describe(view);
            }
            case Before::HiddenByShortcut: {
                if (!press_keys("ctrl+shift+a").ok()) return "xdotool failed";
                view = wait_for_view(
                    window, [](const auto& v) { return v.withdrawn(); }, kSettleTimeout);
                return view && view->withdrawn() ? "" : "after the shortcut: " + describe(view);
            }
            case Before::Minimised: {
                if (!activate(window)) return "the window never became active";
                if (!press_keys("ctrl+m").ok()) return "xdotool failed";
                view = wait_for_view(
                    window, [](const auto& v) { return v.minimised(); }, kSettleTimeout);
                return view && view->minimised() ? "" : "after Ctrl+M: " + describe(view);
            }
        }
        return "unknown case";
    }
};

INSTANTIATE_TEST_SUITE_P(
    WindowStates, SecondStartTest,
    ::testing::Values(SecondStartCase{"on_screen", Before::OnScreen},
                      SecondStartCase{"behind_another_window", Before::BehindAnother},
                      SecondStartCase{"closed_through_window_manager", Before::ClosedByManager},
                      SecondStartCase{"hidden_by_shortcut", Before::HiddenByShortcut},
                      SecondStartCase{"minimised", Before::Minimised}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(SecondStartTest, SecondStartPresentsTheRunningWindowAndExitsZero) {
    server_.serve("/", living_page());
    const Documents documents = documents_for(server_.url("/"));
    AppProcess& first = start(documents);
    const auto window = window_of(first);
    ASSERT_TRUE(window);
    auto view = wait_for_view(*window, on_screen_and_active, kStartupTimeout);
    ASSERT_TRUE(view && on_screen_and_active(*view)) << "the started window is " << describe(view);
    const auto life = wait_for_life(server_, "", 0, kStartupTimeout);
    ASSERT_TRUE(life) << "the page never reported";
    EXPECT_EQ(bus_name_has_owner(kApplicationBusName), true)
        << "the running copy holds no name on the session bus";

    // Twice: the running copy answers every later start, not only the first.
    std::optional<OtherWindow> other;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string failure = put_away(*window, other);
        ASSERT_EQ(failure, "");

        AppProcess& second = start(documents);
        const auto exit = second.wait_exit(kStartupTimeout);
        ASSERT_TRUE(exit) << "the second start is still running";
        EXPECT_EQ(exit->code, 0) << exit->describe() << "\n" << second.stderr_text();

        view = wait_for_view(*window, on_screen_and_active, kSettleTimeout);
        EXPECT_TRUE(view && on_screen_and_active(*view))
            << "the running window after the second start: " << describe(view);
        ASSERT_FALSE(first.exit_status()) << "the running copy ended";
        EXPECT_EQ(visible_windows_of(first.pid()).size(), 1u);
    }

    // Brought back, not rebuilt: the same document is still counting.
    const int before = page_lives(server_).back().count;
    EXPECT_TRUE(wait_for_life(server_, life->token, before, kSettleTimeout))
        << "the page stopped counting";
    EXPECT_EQ(page_lives(server_).size(), 1u) << "the page was loaded again";
}

// ---- the window the task bar shows ----

struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;  // rows top to bottom, 0xAARRGGBB

    std::uint32_t at(double fx, double fy) const {
        const int x = static_cast<int>(fx * width);
        const int y = static_cast<int>(fy * height);
        return argb[static_cast<std::size_t>(y) * width + x];
    }
};

// _NET_WM_ICON as `xprop -notype -f _NET_WM_ICON 32c` prints it: "NAME = w, h, pixels..., w, h..."
std::optional<std::vector<IconImage>> parse_icons(const std::string& text) {
    const auto equals = text.find(" = ");
    if (equals == std::string::npos) return std::nullopt;
    std::vector<std::uint32_t> numbers;
    std::istringstream items(text.substr(equals + 3));
    for (std::string item; std::getline(items, item, ',');) {
        const auto first = item.find_first_not_of(" \n");
        const auto last = item.find_last_not_of(" \n");
        if (first == std::string::npos) return std::nullopt;
        std::uint32_t value = 0;
        const char* begin = item.data() + first;
        const char* end = item.data() + last + 1;
        if (std::from_chars(begin, end, value).ptr != end) return std::nullopt;
        numbers.push_back(value);
    }
    std::vector<IconImage> icons;
    for (std::size_t at = 0; at + 2 <= numbers.size();) {
        IconImage icon{static_cast<int>(numbers[at]), static_cast<int>(numbers[at + 1]), {}};
        const std::size_t pixels = static_cast<std::size_t>(icon.width) * icon.height;
        at += 2;
        if (icon.width <= 0 || icon.height <= 0 || at + pixels > numbers.size())
            return std::nullopt;
        icon.argb.assign(numbers.begin() + at, numbers.begin() + at + pixels);
        at += pixels;
        icons.push_back(std::move(icon));
    }
    return icons;
}

int alpha(std::uint32_t pixel) {
    return static_cast<int>(pixel >> 24);
}
int red(std::uint32_t pixel) {
    return static_cast<int>((pixel >> 16) & 0xff);
}
int green(std::uint32_t pixel) {
    return static_cast<int>((pixel >> 8) & 0xff);
}
int blue(std::uint32_t pixel) {
    return static_cast<int>(pixel & 0xff);
}

std::string hex(std::uint32_t pixel) {
    std::ostringstream text;
    text << "0x" << std::hex << pixel;
    return text.str();
}

TEST_F(DesktopCitizenTest, WindowCarriesTheApplicationsClassAndIconAtEverySize) {
    server_.serve("/", html_page("", "<p>identity</p>"));
    AppProcess& app = start(documents_for(server_.url("/")));
    const auto window = window_of(app);
    ASSERT_TRUE(window);

    // Instance: the bundle identifier, which names the desktop file; class: the product name.
    const WindowProperties properties = read_window_properties(*window);
    EXPECT_EQ(properties.strings("WM_CLASS"),
              (std::vector<std::string>{"com.vorn.7248fa", "Halvik"}))
        << (properties.raw("WM_CLASS") ? *properties.raw("WM_CLASS") : "WM_CLASS is absent");

    // xprop reads at most 250000 bytes of a property unless told more; the six sizes take ~350000.
    const auto read = run_command({"xprop", "-id", *window, "-len", "4000000", "-notype", "-f",
                                   "_NET_WM_ICON", "32c", "_NET_WM_ICON"});
    ASSERT_TRUE(read.ok()) << read.err;
    const auto icons = parse_icons(read.out);
    ASSERT_TRUE(icons) << "_NET_WM_ICON is absent or unreadable: " << read.out.substr(0, 200);
    std::vector<std::string> sizes;
    for (const auto& icon : *icons)
        sizes.push_back(std::to_string(icon.width) + "x" + std::to_string(icon.height));
    EXPECT_EQ(sizes,
              (std::vector<std::string>{"16x16", "32x32", "48x48", "64x64", "128x128", "256x256"}));

    // The packaged image at each size: clear corners around a violet rounded square, and the
    // white bar of its letter where the size is large enough to hold it sharply.
    for (const auto& icon : *icons) {
        SCOPED_TRACE(std::to_string(icon.width) + " pixels");
        EXPECT_LT(alpha(icon.at(0, 0)), 32) << hex(icon.at(0, 0));
        const std::uint32_t violet = icon.at(0.12, 0.5);
        EXPECT_EQ(alpha(violet), 255) << hex(violet);
        EXPECT_GT(blue(violet), red(violet) + 40) << hex(violet);
        EXPECT_GT(blue(violet), green(violet) + 80) << hex(violet);
        if (icon.width >= 48) {
            const std::uint32_t bar = icon.at(0.325, 0.7);
            EXPECT_GT(std::min({red(bar), green(bar), blue(bar)}), 225) << hex(bar);
        }
    }
}

// ---- light and dark ----

constexpr std::string_view kPortalName = "org.freedesktop.portal.Desktop";

// Reports, in order: the scheme when the document starts, then every change it is told of.
std::string scheme_page() {
    return html_page(beacon_report_script() + R"(<script>
  var query = matchMedia('(prefers-color-scheme: dark)');
  report('scheme', { when: 'start', dark: query.matches });
  query.addEventListener('change', function (event) {
    report('scheme', { when: 'change', dark: event.matches });
  });
</script>)",
                     "<p>scheme</p>");
}

struct SchemeAtStartCase {
    const char* label;
    std::optional<PortalSetup> portal;  // nullopt: no portal on the bus
    bool dark;
};

void PrintTo(const SchemeAtStartCase& c, std::ostream* out) {
    *out << c.label;
}

class SchemeAtStartTest : public DesktopCitizenTest,
                          public ::testing::WithParamInterface<SchemeAtStartCase> {};

INSTANTIATE_TEST_SUITE_P(
    Desktops, SchemeAtStartTest,
    ::testing::Values(
        // GTK's own default, which is light.
        SchemeAtStartCase{"no_portal", std::nullopt, false},
        SchemeAtStartCase{"portal_prefers_dark", PortalSetup{2, 1}, true},
        SchemeAtStartCase{"portal_prefers_light", PortalSetup{2, 2}, false},
        SchemeAtStartCase{"portal_has_no_preference", PortalSetup{2, 0}, false},
        SchemeAtStartCase{"portal_without_the_setting", PortalSetup{2, std::nullopt}, false},
        // Read only, whose answer wraps the value in a second variant.
        SchemeAtStartCase{"portal_before_read_one_prefers_dark", PortalSetup{1, 1}, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(SchemeAtStartTest, PageStartsWithTheDesktopsScheme) {
    const SchemeAtStartCase& desktop = GetParam();
    std::optional<DesktopPortal> portal;
    if (desktop.portal) {
        portal.emplace(*desktop.portal, helper_log("portal"));
        std::string why;
        ASSERT_TRUE(portal->wait_ready(kSettleTimeout, why)) << why;
    } else {
        std::string why;
        ASSERT_TRUE(wait_for_bus_name_released(kPortalName, kSettleTimeout, why)) << why;
    }

    server_.serve("/", scheme_page());
    start(documents_for(server_.url("/")));
    const auto reports = wait_for_reports(server_, "scheme", 1, kStartupTimeout);
    ASSERT_FALSE(reports.empty()) << "the page never reported";
    // The first script of the first document already sees the desktop's scheme: no light page
    // turning dark after it appeared.
    EXPECT_EQ(reports.front(),
              json({{"name", "scheme"}, {"when", "start"}, {"dark", desktop.dark}}))
        << (portal ? "calls the portal answered: " + ::testing::PrintToString(portal->calls())
                   : "");
}

struct SchemeStep {
    const char* value;               // what the desktop's setting becomes
    std::optional<bool> dark_after;  // what the page is told; nullopt: nothing changes for it
};

TEST_F(DesktopCitizenTest, PageFollowsTheDesktopsSchemeWhileItChanges) {
    DesktopPortal portal(PortalSetup{2, 1}, helper_log("portal"));
    std::string why;
    ASSERT_TRUE(portal.wait_ready(kSettleTimeout, why)) << why;
    server_.serve("/", scheme_page());
    start(documents_for(server_.url("/")));
    auto reports = wait_for_reports(server_, "scheme", 1, kStartupTimeout);
    ASSERT_FALSE(reports.empty()) << "the page never reported";
    ASSERT_EQ(reports.front().value("dark", false), true) << reports.front().dump();

    const SchemeStep steps[] = {
        {"uint32 2", false},
        {"uint32 1", true},
        // No preference is light for pages.
        {"uint32 0", false},
        {"uint32 2", std::nullopt},
        {"uint32 1", true},
    };
    std::size_t expected = 1;
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string("color-scheme becomes ") + step.value);
        ASSERT_EQ(portal.change("org.freedesktop.appearance", "color-scheme", step.value), "");
        if (!step.dark_after) continue;
        ++expected;
        reports = wait_for_reports(server_, "scheme", expected, kSettleTimeout);
        ASSERT_GE(reports.size(), expected) << "the page was not told of the change";
        EXPECT_EQ(reports[expected - 1],
                  json({{"name", "scheme"}, {"when", "change"}, {"dark", *step.dark_after}}));
    }
    EXPECT_EQ(reports.size(), expected) << json(reports).dump();
}

// A portal that comes up after the application (activated later by another program, or
// restarted with a new connection) is followed from its first change on.
TEST_F(DesktopCitizenTest, PortalThatComesUpLaterIsFollowed) {
    std::string why;
    ASSERT_TRUE(wait_for_bus_name_released(kPortalName, kSettleTimeout, why)) << why;
    server_.serve("/", scheme_page());
    start(documents_for(server_.url("/")));
    auto reports = wait_for_reports(server_, "scheme", 1, kStartupTimeout);
    ASSERT_FALSE(reports.empty()) << "the page never reported";
    ASSERT_EQ(reports.front().value("dark", true), false) << reports.front().dump();

    const SchemeStep steps[] = {{"uint32 1", true}, {"uint32 2", false}};
    std::size_t expected = 1;
    int round = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string("a new portal; color-scheme becomes ") + step.value);
        DesktopPortal portal(PortalSetup{2, 2}, helper_log("portal-" + std::to_string(++round)));
        ASSERT_TRUE(portal.wait_ready(kSettleTimeout, why)) << why;
        ASSERT_EQ(portal.change("org.freedesktop.appearance", "color-scheme", step.value), "");
        ++expected;
        reports = wait_for_reports(server_, "scheme", expected, kSettleTimeout);
        ASSERT_GE(reports.size(), expected) << "the page was not told of the change";
        EXPECT_EQ(reports[expected - 1],
                  json({{"name", "scheme"}, {"when", "change"}, {"dark", *step.dark_after}}));
    }
}

}  // namespace
}  // namespace halvik::e2e
