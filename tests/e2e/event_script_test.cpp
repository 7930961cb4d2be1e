// The event script as a user meets it: shortcuts and the remembered zoom from real key presses,
// input-method key presses kept from the page's fields, and the drag strip under a real mouse.
// Pages observe with listeners of their own that run after the script's (on the window, in the
// bubble phase) and report what they saw.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "harness/app_test.h"
#include "harness/backend_gaps.h"
#include "harness/page_reports.h"
#include "harness/pages.h"
#include "harness/poll.h"
#include "harness/run_command.h"
#include "harness/x_input.h"
#include "harness/x_window.h"

namespace halvik::e2e {
namespace {

using nlohmann::json;

// Reports every key release that reaches the window (so after the script's document listener
// acted) and every page show, with the zoom on the root element and in local storage. `load`
// counts the loads of this tab, so a reload shows as a new number. Plain digit keys store
// presets the way a page could, so the bounds can be tried from values the script never writes.
constexpr std::string_view kKeyProbe = R"(<script>
(function () {
  var load = Number(sessionStorage.getItem('loads') || 0) + 1;
  sessionStorage.setItem('loads', String(load));
  var presets = { '1': '25%', '2': '195%', '3': '35%', '4': 'large' };
  var modifierKeys = ['Control', 'Shift', 'Alt', 'Meta', 'Super', 'Hyper', 'OS'];
  function state(fields) {
    fields.load = load;
    fields.path = location.pathname;
    fields.zoom = document.documentElement.style.zoom;
    fields.stored = localStorage.getItem('htmlZoom');
    // Hit testing works in zoomed pixels (unlike getBoundingClientRect here): the last x that
    // still hits the 100-pixel box tells the zoom actually drawn.
    fields.drawnWidth = 0;
    for (var x = 1; x < 400; ++x) {
      var hit = document.elementFromPoint(x, 50);
      if (hit && hit.id === 'box') fields.drawnWidth = x + 1;
    }
    fields.atTop = window.scrollY === 0;
    fields.atBottom = Math.ceil(window.scrollY + window.innerHeight) >= document.documentElement.scrollHeight;
    return fields;
  }
  window.addEventListener('keyup', function (e) {
    if (modifierKeys.indexOf(e.key) >= 0) return;
    if (!e.ctrlKey && !e.metaKey && presets[e.key]) localStorage.setItem('htmlZoom', presets[e.key]);
    report('key', state({ key: e.key, ctrl: e.ctrlKey, meta: e.metaKey, prevented: e.defaultPrevented }));
  });
  window.addEventListener('pageshow', function () { report('shown', state({})); });
})();
</script>)";

constexpr std::string_view kKeyPageBody =
    R"(<style>body { margin: 0 }</style>
<div id="box" style="width: 100px; height: 3000px; background: #ddd"></div>)";

std::string key_page(std::string_view extra_head = "") {
    return html_page(beacon_report_script() + std::string(kKeyProbe) + std::string(extra_head),
                     kKeyPageBody);
}

// A member that is a string, or "null" when it is null or missing.
std::string text_of(const json& report, const char* key) {
    const auto member = report.find(key);
    if (member == report.end() || member->is_null()) return "null";
    return member->is_string() ? member->get<std::string>() : member->dump();
}

class KeyboardTest : public AppTest {
  protected:
    void launch(const Documents& documents) { started_ = &start(documents); }

    // Waits for the window of the last launch and makes it the active one, so keys reach it.
    bool focus() {
        window_ = window_of(*started_);
        if (!window_) return false;
        if (!activate(*window_)) {
            ADD_FAILURE() << "the window never became active";
            return false;
        }
        return true;
    }

    std::optional<json> wait_for_shown(std::size_t count) {
        const auto shown = wait_for_reports(server_, "shown", count, kStartupTimeout);
        if (shown.size() < count) {
            ADD_FAILURE() << "expected " << count << " page shows, saw " << shown.size();
            return std::nullopt;
        }
        return shown[count - 1];
    }

    // Presses `keys` and returns the page's report of that key release.
    std::optional<json> press(const std::string& keys) {
        ++keys_pressed_;
        press_keys(keys);
        const auto seen = wait_for_reports(server_, "key", keys_pressed_, kSettleTimeout);
        if (seen.size() < keys_pressed_) {
            ADD_FAILURE() << "the page saw no key release for " << keys;
            return std::nullopt;
        }
        return seen[keys_pressed_ - 1];
    }

    AppProcess* started_ = nullptr;
    std::optional<WindowId> window_;
    std::size_t keys_pressed_ = 0;
};

struct ZoomStep {
    const char* keys;      // xdotool syntax
    const char* key;       // the key value the page sees
    const char* expected;  // zoom on the root and in storage afterwards
};

// Presets are plain digits the page turns into stored values (see kKeyProbe); each is followed
// by the shortcut that starts from it.
constexpr ZoomStep kZoomSteps[] = {
    {"ctrl+equal", "=", "110%"}, {"ctrl+shift+equal", "+", "120%"},
    {"ctrl+minus", "-", "110%"}, {"ctrl+0", "0", "100%"},
    {"1", "1", "100%"},  // stores 25%: the root keeps 100% until the next shortcut
    {"ctrl+minus", "-", "30%"},  {"1", "1", "30%"},
    {"ctrl+equal", "=", "35%"},  {"2", "2", "35%"},  // 195%
    {"ctrl+equal", "=", "200%"}, {"ctrl+equal", "=", "200%"},
    {"3", "3", "200%"},  // 35%
    {"ctrl+minus", "-", "30%"},  {"ctrl+minus", "-", "30%"},
    {"4", "4", "30%"},  // "large": no number to start from, so counted from 100%
    {"ctrl+equal", "=", "110%"},
};

TEST_F(KeyboardTest, ZoomShortcutsStepWithinBoundsStoreAndApplyTheLevel) {
    server_.serve("/", key_page());
    launch(documents_for(server_.url("/")));
    const auto shown = wait_for_shown(1);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->value("zoom", "?"), "") << "nothing stored yet, so nothing applied";
    ASSERT_TRUE(focus());

    for (const ZoomStep& step : kZoomSteps) {
        SCOPED_TRACE(step.keys);
        const auto seen = press(step.keys);
        ASSERT_TRUE(seen);
        ASSERT_EQ(seen->value("key", ""), step.key) << seen->dump();
        EXPECT_EQ(seen->value("zoom", ""), step.expected) << seen->dump();
        const bool preset = std::string_view(step.keys).find('+') == std::string_view::npos;
        if (preset) continue;
        EXPECT_EQ(text_of(*seen, "stored"), step.expected) << seen->dump();
        EXPECT_TRUE(seen->value("prevented", false)) << "a shortcut cancels the key's default";
        // Applied, not only written: the 100-pixel box is drawn at the zoomed size.
        const double level = std::stod(step.expected) / 100.0;
        EXPECT_NEAR(seen->value("drawnWidth", 0.0), 100.0 * level, 1.0) << seen->dump();
    }
}

TEST_F(KeyboardTest, ArrowShortcutsScrollToTheEnds) {
    server_.serve("/", key_page());
    launch(documents_for(server_.url("/")));
    ASSERT_TRUE(wait_for_shown(1));
    ASSERT_TRUE(focus());

    const auto down = press("ctrl+Down");
    ASSERT_TRUE(down);
    EXPECT_TRUE(down->value("atBottom", false)) << down->dump();
    const auto up = press("ctrl+Up");
    ASSERT_TRUE(up);
    EXPECT_TRUE(up->value("atTop", false)) << up->dump();
    // Without the modifier the page scrolls as it always does, by a line: not to the top.
    press("ctrl+Down");
    const auto plain = press("Up");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->value("atTop", true)) << plain->dump();
    EXPECT_FALSE(plain->value("prevented", true)) << plain->dump();
}

TEST_F(KeyboardTest, StoredZoomIsAppliedAtTheNextStartBeforeAnyKey) {
    server_.serve("/", key_page());
    const Documents documents = documents_for(server_.url("/"));
    AppProcess& first = start(documents);
    started_ = &first;
    ASSERT_TRUE(wait_for_shown(1));
    ASSERT_TRUE(focus());
    const auto zoomed = press("ctrl+equal");
    ASSERT_TRUE(zoomed);
    ASSERT_EQ(text_of(*zoomed, "stored"), "110%");
    // Ended as a session ends it, so the web view writes local storage out on the way.
    ::kill(first.pid(), SIGTERM);
    ASSERT_TRUE(first.wait_exit(kSettleTimeout)) << "the application did not end on SIGTERM";

    started_ = &start(documents);
    const auto shown = wait_for_shown(2);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->value("load", 0), 1) << "a new run, so a new session: " << shown->dump();
    EXPECT_EQ(shown->value("zoom", ""), "110%") << shown->dump();
    EXPECT_EQ(text_of(*shown, "stored"), "110%") << shown->dump();
    EXPECT_NEAR(shown->value("drawnWidth", 0.0), 110.0, 1.0) << shown->dump();
}

TEST_F(KeyboardTest, BracketsWalkHistoryControlRReloadsAndCapitalRDoesNothing) {
    // The first page moves on to the second once per tab, so going back stays there.
    server_.serve("/first", key_page(R"(<script>
      if (!sessionStorage.getItem('moved')) {
        sessionStorage.setItem('moved', '1');
        window.addEventListener('load', function () { setTimeout(function () { location.href = '/second'; }, 0); });
      }
    </script>)"));
    server_.serve("/second", key_page());
    launch(documents_for(server_.url("/first")));
    const auto second = wait_for_shown(2);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->value("path", ""), "/second");
    ASSERT_TRUE(focus());

    ASSERT_TRUE(press("ctrl+bracketleft"));
    const auto back = wait_for_shown(3);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->value("path", ""), "/first");

    ASSERT_TRUE(press("ctrl+bracketright"));
    const auto forward = wait_for_shown(4);
    ASSERT_TRUE(forward);
    EXPECT_EQ(forward->value("path", ""), "/second");

    // Shift makes the key value "R", which has no action.
    const auto capital = press("ctrl+shift+r");
    ASSERT_TRUE(capital);
    EXPECT_EQ(capital->value("key", ""), "R");
    EXPECT_FALSE(capital->value("prevented", true));

    const auto reload = press("ctrl+r");
    ASSERT_TRUE(reload);
    // Had "R" reloaded, the page that saw "r" would be a later load than the one that saw "R".
    EXPECT_EQ(reload->value("load", 0), capital->value("load", -1))
        << "capital R reloaded the page";
    const auto reloaded = wait_for_shown(5);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->value("path", ""), "/second");
    EXPECT_EQ(reloaded->value("load", 0), reload->value("load", 0) + 1) << reloaded->dump();
}

// A page that handles a Control key itself (it cancels the key press, as an editor with
// shortcuts of its own does) keeps that key: its release does nothing more. Keys the page leaves
// alone are shortcuts as before.
TEST_F(KeyboardTest, KeysThePageHandledItselfAreNotShortcuts) {
    constexpr std::string_view kOwnKeys = R"(<script>
      document.addEventListener('keydown', function (e) {
        if (e.ctrlKey && (e.key === '=' || e.key === '[' || e.key === 'r')) e.preventDefault();
      });
    </script>)";
    server_.serve("/first", key_page(R"(<script>
      if (!sessionStorage.getItem('moved')) {
        sessionStorage.setItem('moved', '1');
        window.addEventListener('load', function () { setTimeout(function () { location.href = '/second'; }, 0); });
      }
    </script>)"));
    server_.serve("/second", key_page(kOwnKeys));
    launch(documents_for(server_.url("/first")));
    const auto second = wait_for_shown(2);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->value("path", ""), "/second");
    ASSERT_TRUE(focus());

    struct Step {
        const char* keys;
        const char* zoom;  // afterwards, on the root element
        bool shortcut;     // the script took the release
    };
    // Control and "-" is no key of the page's: between its own keys, it shows shortcuts still
    // work on the same page.
    const Step steps[] = {
        {"ctrl+equal", "", false}, {"ctrl+minus", "90%", true}, {"ctrl+bracketleft", "90%", false},
        {"ctrl+r", "90%", false},  {"ctrl+0", "100%", true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.keys);
        const auto seen = press(step.keys);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->value("zoom", "?"), step.zoom) << seen->dump();
        EXPECT_EQ(seen->value("prevented", !step.shortcut), step.shortcut) << seen->dump();
        // Neither back in the history nor reloaded: the same load of the same page.
        EXPECT_EQ(seen->value("path", ""), "/second") << seen->dump();
        EXPECT_EQ(seen->value("load", 0), second->value("load", -1)) << seen->dump();
    }
    EXPECT_EQ(reports_named(server_, "shown").size(), 2u) << "the page was shown again";
}

struct SwitchCase {
    const char* label;
    bool disabled_in_entry;   // disabled_web_shortcuts in the window entry
    const char* page_change;  // a head script run before the document is parsed, or ""
    bool shortcuts_work;
};

void PrintTo(const SwitchCase& c, std::ostream* out) {
    *out << c.label;
}

class ShortcutSwitchTest : public KeyboardTest, public ::testing::WithParamInterface<SwitchCase> {};

INSTANTIATE_TEST_SUITE_P(
    Entries, ShortcutSwitchTest,
    ::testing::Values(SwitchCase{"disabled", true, "", false},
                      // The switch is read from the page global when the document is parsed, and
                      // only the value true disables.
                      SwitchCase{"disabled_but_global_removed", true, "delete window.vornConfig;",
                                 true},
                      SwitchCase{"disabled_but_field_removed", true,
                                 "delete window.vornConfig.disabled_web_shortcuts;", true},
                      SwitchCase{"truthy_but_not_true", true,
                                 "window.vornConfig.disabled_web_shortcuts = 'true';", true},
                      SwitchCase{"enabled_then_disabled_by_page_too_late", false,
                                 "window.addEventListener('load', function () {"
                                 " window.vornConfig.disabled_web_shortcuts = true; });",
                                 true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(ShortcutSwitchTest, DisabledWebShortcutsTurnsEveryShortcutOff) {
    const SwitchCase& c = GetParam();
    server_.serve("/", key_page("<script>" + std::string(c.page_change) + "</script>"));
    Documents documents = documents_for(server_.url("/"));
    documents.window()["disabled_web_shortcuts"] = c.disabled_in_entry;
    launch(documents);
    ASSERT_TRUE(wait_for_shown(1));
    ASSERT_TRUE(focus());

    const auto zoom = press("ctrl+equal");
    ASSERT_TRUE(zoom);
    EXPECT_EQ(zoom->value("zoom", ""), c.shortcuts_work ? "110%" : "") << zoom->dump();
    EXPECT_EQ(zoom->value("prevented", false), c.shortcuts_work);
    if (c.shortcuts_work) return;
    EXPECT_EQ(text_of(*zoom, "stored"), "null") << zoom->dump();
    // Nor does Control+r reload: the next key still reaches the same load of the page.
    press("ctrl+r");
    const auto after = press("ctrl+equal");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->value("load", 0), 1) << after->dump();
}

struct ModifierCase {
    const char* label;
    const char* user_agent;  // the Linux member of the configuration
    bool control_works;
    bool command_works;
};

void PrintTo(const ModifierCase& c, std::ostream* out) {
    *out << c.label;
}

class ShortcutModifierTest : public KeyboardTest,
                             public ::testing::WithParamInterface<ModifierCase> {};

INSTANTIATE_TEST_SUITE_P(
    Agents, ShortcutModifierTest,
    ::testing::Values(
        ModifierCase{"linux", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36", true, false},
        ModifierCase{"windows", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36",
                     true, false},
        ModifierCase{"macos", "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1",
                     false, true},
        ModifierCase{"neither", "HalvikProbe/1.0 (X11; e2e)", false, false}),
    [](const auto& info) { return std::string(info.param.label); });

// No key of an X keyboard gives WebKitGTK's pages a metaKey, so Command is a key release the page
// makes itself: a real "m" makes it dispatch Command+"=" to the document first.
constexpr std::string_view kCommandEquals = R"(<script>
  document.addEventListener('keyup', function (e) {
    if (e.key !== 'm') return;
    document.dispatchEvent(new KeyboardEvent('keyup', { key: '=', metaKey: true }));
  }, true);
</script>)";

// The modifier follows the user agent the window sends, not the system it runs on.
TEST_P(ShortcutModifierTest, ModifierFollowsTheUserAgent) {
    const ModifierCase& c = GetParam();
    server_.serve("/", key_page(kCommandEquals));
    Documents documents = documents_for(server_.url("/"));
    documents.app["user_agent"]["linux"] = c.user_agent;
    launch(documents);
    ASSERT_TRUE(wait_for_shown(1));
    ASSERT_TRUE(focus());

    const auto control = press("ctrl+equal");
    ASSERT_TRUE(control);
    EXPECT_EQ(control->value("zoom", ""), c.control_works ? "110%" : "") << control->dump();

    press("ctrl+0");  // back to 100% where Control works
    const auto command = press("m");
    ASSERT_TRUE(command);
    const char* expected = c.command_works ? "110%" : (c.control_works ? "100%" : "");
    EXPECT_EQ(command->value("zoom", ""), expected) << command->dump();
}

// A key press that an input method takes (while it composes, and the key that confirms) carries
// key code 229; the page's field must not act on it, while the input method still gets it.
TEST_F(KeyboardTest, InputMethodKeyPressesNeverReachTheFieldsHandlers) {
    server_.serve("/", html_page(beacon_report_script() + R"(<script>
      var atWindow = [];
      var atField = [];
      window.addEventListener('keydown', function (e) { atWindow.push(e.keyCode); }, true);
      document.addEventListener('DOMContentLoaded', function () {
        var field = document.getElementById('field');
        field.addEventListener('keydown', function (e) { atField.push(e.keyCode); });
        field.focus();
        report('ready', {});
      });
      window.addEventListener('keyup', function (e) {
        if (e.key !== 'Escape') return;
        report('typed', { atWindow: atWindow, atField: atField,
                          value: document.getElementById('field').value });
      });
    </script>)",
                                 R"(<input id="field" style="font-size: 20px">)"));
    launch(documents_for(server_.url("/")));
    ASSERT_EQ(wait_for_reports(server_, "ready", 1, kStartupTimeout).size(), 1u);
    ASSERT_TRUE(focus());

    // GTK's own input method composes U+00E9 from Control+Shift+U, "e9" and space.
    press_keys("ctrl+shift+u");
    type_text("e9");
    press_keys("space");
    type_text("a");
    press_keys("Escape");
    const auto reports = wait_for_reports(server_, "typed", 1, kSettleTimeout);
    ASSERT_EQ(reports.size(), 1u);
    const json* typed = &reports.front();
    const auto at_window = typed->at("atWindow").get<std::vector<int>>();
    const auto at_field = typed->at("atField").get<std::vector<int>>();
    EXPECT_NE(std::count(at_window.begin(), at_window.end(), 229), 0)
        << "the composition produced no key code 229, so this test shows nothing: "
        << typed->dump();
    EXPECT_EQ(std::count(at_field.begin(), at_field.end(), 229), 0) << typed->dump();
    EXPECT_NE(std::count(at_field.begin(), at_field.end(), 65), 0)
        << "an ordinary key must still reach the field: " << typed->dump();
    EXPECT_EQ(typed->value("value", ""),
              "\xC3\xA9"
              "a")
        << "the input method lost keys";
}

// The strip has no look of its own on Linux; these pages give it one, as a page may.
constexpr std::string_view kStripStyle = R"(<style>
  #vorn-top-dom { position: fixed; top: 0; left: 0; width: 100%; height: 40px;
                  background: rgba(0, 0, 255, 0.2); z-index: 5; }
</style>)";

class DragStripTest : public KeyboardTest {
  protected:
    std::optional<json> strip_report() {
        auto reports = wait_for_reports(server_, "strip", 1, kStartupTimeout);
        if (reports.empty()) return std::nullopt;
        return reports.front();
    }

    // Drags with the strip the way a hand does, but moves only once the page's move request has
    // reached the native side (the probe reports each press on the strip once a bridge call made
    // after the event script's request has been answered: the bridge serves them in order).
    void drag_strip(ScreenPoint from, ScreenPoint to) {
        ++strip_presses_;
        ASSERT_TRUE(press_button_at(from).ok());
        ASSERT_EQ(wait_for_reports(server_, "strip-pressed", strip_presses_, kSettleTimeout).size(),
                  strip_presses_)
            << "the page never saw the press on the strip";
        constexpr int kSteps = 10;
        for (int step = 1; step <= kSteps; ++step) {
            move_pointer({from.x + (to.x - from.x) * step / kSteps,
                          from.y + (to.y - from.y) * step / kSteps});
        }
        ASSERT_TRUE(release_button().ok());
    }

  private:
    std::size_t strip_presses_ = 0;
};

constexpr std::string_view kStripProbe = R"(<script>
  window.addEventListener('load', function () {
    var strips = document.querySelectorAll('#vorn-top-dom');
    var strip = strips[0];
    var rect = strip ? strip.getBoundingClientRect() : { top: 0, height: 0 };
    report('strip', { count: strips.length, own: !!(strip && strip.dataset.own),
                      last: document.body.lastElementChild === strip,
                      top: rect.top, height: rect.height });
  });
  document.addEventListener('mousedown', function (e) {
    if (e.target.id !== 'vorn-top-dom') return;
    window.__HALVIK__.window.isFullscreen().then(function () { report('strip-pressed', {}); });
  });
</script>)";

TEST_F(DragStripTest, PressingTheStripAndMovingDragsTheWindow) {
    server_.serve(
        "/", html_page(beacon_report_script() + std::string(kStripStyle) + std::string(kStripProbe),
                       "<p>content</p>"));
    launch(documents_for(server_.url("/")));
    const auto strip = strip_report();
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->value("count", 0), 1) << strip->dump();
    EXPECT_TRUE(strip->value("last", false)) << "the strip is appended to the body";
    ASSERT_TRUE(focus());
    const auto before = inner_geometry(*window_);
    ASSERT_TRUE(before);

    const auto from = page_point(*window_, 300, 20);
    ASSERT_TRUE(from);
    drag_strip(*from, {from->x + 120, from->y + 80});

    poll_until(kSettleTimeout, [&] {
        const auto now = inner_geometry(*window_);
        return now && now->x == before->x + 120 && now->y == before->y + 80;
    });
    const auto after = inner_geometry(*window_);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->x, before->x + 120) << to_string(*before) << " -> " << to_string(*after);
    EXPECT_EQ(after->y, before->y + 80) << to_string(*before) << " -> " << to_string(*after);
    EXPECT_EQ(after->width, before->width);
}

TEST_F(DragStripTest, PressingTheContentBelowTheStripDoesNotDrag) {
    server_.serve(
        "/", html_page(beacon_report_script() + std::string(kStripStyle) + std::string(kStripProbe),
                       "<p>content</p>"));
    launch(documents_for(server_.url("/")));
    ASSERT_TRUE(strip_report());
    ASSERT_TRUE(focus());
    const auto before = inner_geometry(*window_);
    ASSERT_TRUE(before);

    const auto from = page_point(*window_, 300, 200);
    ASSERT_TRUE(from);
    drag(*from, {from->x + 120, from->y + 80});
    // The strip of a second drag, which does move it, shows the first one has been handled.
    const auto strip_point = page_point(*window_, 300, 20);
    ASSERT_TRUE(strip_point);
    drag_strip(*strip_point, {strip_point->x + 50, strip_point->y + 30});
    poll_until(kSettleTimeout, [&] {
        const auto now = inner_geometry(*window_);
        return now && now->x != before->x;
    });
    const auto after = inner_geometry(*window_);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->x, before->x + 50) << to_string(*before) << " -> " << to_string(*after);
    EXPECT_EQ(after->y, before->y + 30) << to_string(*before) << " -> " << to_string(*after);
}

TEST_F(DragStripTest, AQuickClickOnTheStripNeitherMovesTheWindowNorTakesTheNextClick) {
    server_.serve("/", html_page(beacon_report_script() + std::string(kStripStyle) +
                                     std::string(kStripProbe) + R"(<script>
      document.addEventListener('click', function (e) {
        if (e.target.id === 'content') report('content-click', {});
      });
    </script>)",
                                 R"(<p id="content" style="height: 300px">content</p>)"));
    launch(documents_for(server_.url("/")));
    ASSERT_TRUE(strip_report());
    ASSERT_TRUE(focus());
    const auto before = inner_geometry(*window_);
    ASSERT_TRUE(before);

    // The press is over before the page's request for a move arrives. A move started then
    // would wait for a release that never comes, holding the pointer: the window manager would
    // take the next click.
    const auto strip = page_point(*window_, 300, 20);
    const auto content = page_point(*window_, 300, 150);
    ASSERT_TRUE(strip && content);
    click_at(*strip);
    run_command({"xdotool", "sleep", "0.5"});
    click_at(*content);
    EXPECT_EQ(wait_for_reports(server_, "content-click", 1, kSettleTimeout).size(), 1u)
        << "the click after a quick click on the strip never reached the page";
    const auto after = inner_geometry(*window_);
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, *before) << to_string(*before) << " -> " << to_string(*after);
}

struct DoubleClickCase {
    const char* label;
    double hold_seconds;  // 0: pressed and released at once
};

void PrintTo(const DoubleClickCase& c, std::ostream* out) {
    *out << c.label;
}

class StripDoubleClickTest : public DragStripTest,
                             public ::testing::WithParamInterface<DoubleClickCase> {};

// Held presses start a move on the first press, which the window manager ends at the release;
// quick ones are released before the page asks for the move.
INSTANTIATE_TEST_SUITE_P(Clicks, StripDoubleClickTest,
                         ::testing::Values(DoubleClickCase{"quick", 0},
                                           DoubleClickCase{"held", 0.12}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_P(StripDoubleClickTest, DoubleClickOnThePagesOwnStripTogglesFullScreen) {
    if (GetParam().hold_seconds > 0) {
        SKIP_WHERE_BACKEND_LACKS(BackendGap::DoubleClickAcrossMove);
    }
    server_.serve(
        "/", html_page(beacon_report_script() + std::string(kStripStyle) + std::string(kStripProbe),
                       R"(<div id="vorn-top-dom" data-own="1"></div><p>content</p>)"));
    launch(documents_for(server_.url("/")));
    const auto strip = strip_report();
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->value("count", 0), 1) << "no second strip beside the page's own";
    EXPECT_TRUE(strip->value("own", false)) << strip->dump();
    ASSERT_TRUE(focus());
    const auto windowed = inner_geometry(*window_);
    ASSERT_TRUE(windowed);

    const auto fullscreen = [&] {
        return read_window_properties(*window_).has_net_wm_state("_NET_WM_STATE_FULLSCREEN");
    };
    ASSERT_FALSE(fullscreen());
    for (const bool entering : {true, false}) {
        SCOPED_TRACE(entering ? "entering" : "leaving");
        const auto at = page_point(*window_, 300, 20);
        ASSERT_TRUE(at);
        // Apart by more than the double-click time, or the next presses would count as the
        // third and fourth of one series (the strip is at the same spot of the window).
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        if (GetParam().hold_seconds > 0)
            held_clicks_at(*at, 2, GetParam().hold_seconds);
        else
            click_at(*at, 2);
        // The state, and the geometry the next double click is aimed with.
        poll_until(kSettleTimeout, [&] {
            const auto now = inner_geometry(*window_);
            return fullscreen() == entering && now && (*now == *windowed) != entering;
        });
        ASSERT_EQ(fullscreen(), entering);
        const auto now = inner_geometry(*window_);
        ASSERT_TRUE(now);
        // Neither press of a double click moved the window.
        if (!entering) {
            EXPECT_EQ(*now, *windowed) << to_string(*windowed) << " -> " << to_string(*now);
        }
    }
}

class PageGlobalsTest : public AppTest {};

// The page scripts share the global scope with the site's own scripts, so they add only the
// globals they are meant to and keep their helpers inside. Every frame runs them (a blank one
// too), so the page tells script globals from the platform's by their kind: a script's are data
// properties holding a function of script source, or enumerable ones holding anything else
// (the platform's are accessors, native functions, and hidden constructors and namespaces). The
// one top-level constant is no property of the window, so it is looked up by name.
TEST_F(PageGlobalsTest, PageScriptsAddOnlyTheirOwnGlobals) {
    server_.serve("/", html_page(beacon_report_script() + R"(<script>
      window.addEventListener('load', function () {
        var native = /\{\s*\[native code\]\s*\}\s*$/;
        var added = Object.getOwnPropertyNames(window).filter(function (name) {
          var property = Object.getOwnPropertyDescriptor(window, name);
          if (!property || !('value' in property)) return false;
          if (typeof property.value === 'function') {
            return !native.test(Function.prototype.toString.call(property.value));
          }
          return property.enumerable;
        });
        report('globals', { added: added, shortcuts: typeof shortcuts,
                            zoomLevelOf: typeof zoomLevelOf });
      });
    </script>)",
                                 "<p>globals</p>"));
    ASSERT_TRUE(window_of(start(documents_for(server_.url("/")))));
    const auto reports = wait_for_reports(server_, "globals", 1, kStartupTimeout);
    ASSERT_EQ(reports.size(), 1u);
    const json& globals = reports.front();
    const std::vector<std::string> expected{
        // the configuration and the notices
        "vornConfig", "vornToast",
        // the event script
        "blobToUrlCaches", "externalDownLoadLink", "externalTargetLink", "getFilenameFromUrl",
        "handleShortcut", "isDownloadLink", "setDefaultZoom", "setZoom", "zoomCommon", "zoomIn",
        "zoomOut",
        // the window-opening function it replaces
        "open",
        // the page's own
        "report"};
    auto added = globals.at("added").get<std::vector<std::string>>();
    std::sort(added.begin(), added.end());
    auto sorted_expected = expected;
    std::sort(sorted_expected.begin(), sorted_expected.end());
    EXPECT_EQ(added, sorted_expected);
    EXPECT_EQ(globals.value("shortcuts", ""), "object");
    EXPECT_EQ(globals.value("zoomLevelOf", ""), "undefined");
}

}  // namespace
}  // namespace halvik::e2e
