// Documents the application cannot start with: it says why on stderr and exits with a non-zero
// status before any window exists.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "harness/app_test.h"
#include "harness/poll.h"
#include "harness/x_window.h"

namespace halvik::e2e {
namespace {

constexpr std::string_view kParseFailure = "Failed to parse vorn config: ";
constexpr std::string_view kNoWindow = "At least one window configuration is required";
constexpr std::string_view kBadUrlType = "url type can only be web or local";
constexpr std::string_view kBadUserAgent = "user agent cannot be sent as a header";

// Replaces the first `from` in `text`; the case's own text must contain it.
std::string replace_once(std::string text, std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

struct FailureCase {
    const char* label;
    // Produces the application document's text from the fixture documents.
    std::function<std::string(Documents&)> app_text;
    std::string_view message;             // what stderr holds, from the start of a line
    std::vector<std::string> mentions{};  // what the description after the message names
    // A value of the wrong type: the description gives the line where this member stands.
    const char* located_member = nullptr;
};

// Names the case in gtest output instead of dumping its bytes.
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.label;
}

std::function<std::string(Documents&)> with_window(std::function<void(Json&)> change) {
    return [change](Documents& documents) {
        change(documents.window());
        return documents.app.dump(4);
    };
}

std::function<std::string(Documents&)> with_url_type(std::string url_type) {
    return with_window([url_type](Json& entry) { entry["url_type"] = url_type; });
}

std::function<std::string(Documents&)> with_user_agent(std::string user_agent) {
    return [user_agent](Documents& documents) {
        documents.app["user_agent"]["linux"] = user_agent;
        return documents.app.dump(4);
    };
}

std::function<std::string(Documents&)> without(std::string key) {
    return with_window([key](Json& entry) { entry.erase(key); });
}

const FailureCase kFailureCases[] = {
    {"empty_window_list",
     [](Documents& documents) {
         documents.app["windows"] = Json::array();
         return documents.app.dump(4);
     },
     kNoWindow},
    // url_type is compared exactly: case, other words and the empty text are all refused.
    // The message quotes the value it refused.
    {"url_type_capitalised", with_url_type("Web"), kBadUrlType, {": \"Web\""}},
    {"url_type_empty", with_url_type(""), kBadUrlType, {": \"\""}},
    {"url_type_other_word", with_url_type("remote"), kBadUrlType, {": \"remote\""}},
    {"url_type_padded", with_url_type("local "), kBadUrlType, {": \"local \""}},
    // Every member is required, the last ones included.
    {"missing_activation_shortcut",
     without("activation_shortcut"),
     kParseFailure,
     {"activation_shortcut"}},
    {"missing_disabled_web_shortcuts",
     without("disabled_web_shortcuts"),
     kParseFailure,
     {"disabled_web_shortcuts"}},
    {"user_agent_without_other_system",
     [](Documents& documents) {
         documents.app["user_agent"].erase("windows");
         return documents.app.dump(4);
     },
     kParseFailure,
     {"windows"}},
    // The web view would quietly send its own user agent in place of one that is not a single
    // header value of products and comments: start-up stops and says why instead.
    {"user_agent_not_products_and_comments",
     with_user_agent("Board; build 7"),
     kBadUserAgent,
     {"\";\" at character 6"}},
    {"user_agent_with_line_break",
     with_user_agent("Board/1\r\nX-Injected: yes"),
     kBadUserAgent,
     {"line break at character 8"}},
    // Booleans are only true and false; sizes only numbers.
    {"boolean_written_as_1",
     with_window([](Json& entry) { entry["resizable"] = 1; }),
     kParseFailure,
     {},
     "resizable"},
    {"boolean_written_as_string",
     with_window([](Json& entry) { entry["fullscreen"] = "true"; }),
     kParseFailure,
     {},
     "fullscreen"},
    {"width_written_as_string",
     with_window([](Json& entry) { entry["width"] = "1200"; }),
     kParseFailure,
     {},
     "width"},
    {"duplicate_key",
     [](Documents& documents) {
         return replace_once(documents.app.dump(),
                             "\"url_type\":", "\"url_type\":\"web\",\"url_type\":");
     },
     kParseFailure,
     {"url_type"}},
    {"trailing_characters", [](Documents& documents) { return documents.app.dump(4) + "\n}"; },
     kParseFailure},
    {"not_json", [](Documents&) { return std::string("windows = []"); }, kParseFailure},
};

class StartupFailureTest : public AppTest, public ::testing::WithParamInterface<FailureCase> {};

INSTANTIATE_TEST_SUITE_P(Documents, StartupFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The 1-based line of `text` on which member `name` is written.
std::size_t line_of_member(std::string_view text, std::string_view name) {
    const auto at = text.find("\"" + std::string(name) + "\":");
    return 1 + std::count(text.begin(), text.begin() + std::min(at, text.size()), '\n');
}

// The line of `output` that starts with `message`, or "".
std::string line_starting_with(const std::string& output, std::string_view message) {
    for (std::size_t start = 0; start < output.size();) {
        auto end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string_view line(output.data() + start, end - start);
        if (line.starts_with(message)) return std::string(line);
        start = end + 1;
    }
    return {};
}

TEST_P(StartupFailureTest, StopsWithItsMessageAndNoWindow) {
    const FailureCase& failure = GetParam();
    Documents documents = documents_for(server_.url("/"));
    const std::string app_text = failure.app_text(documents);

    AppProcess& app = start_with_texts(home_, app_text, documents.shell.dump(4));
    bool window_seen = false;
    const auto exit = poll_until(kStartupTimeout, [&] {
        window_seen = window_seen || !visible_windows_of(app.pid()).empty();
        return app.exit_status();
    });

    ASSERT_TRUE(exit) << "the application is still running";
    EXPECT_TRUE(exit->exited_with_failure()) << exit->describe();
    EXPECT_FALSE(window_seen);
    const std::string stderr_text = app.stderr_text();
    const std::string line = line_starting_with(stderr_text, failure.message);
    ASSERT_FALSE(line.empty()) << "stderr:\n" << stderr_text;
    for (const auto& name : failure.mentions) {
        EXPECT_NE(line.find(name, failure.message.size()), std::string::npos)
            << "the description does not name " << name << ": " << line;
    }
    if (failure.located_member) {
        const std::string location =
            "line " + std::to_string(line_of_member(app_text, failure.located_member));
        EXPECT_NE(line.find(location, failure.message.size()), std::string::npos)
            << "the description does not give " << location << " (" << failure.located_member
            << "): " << line;
    }
    EXPECT_TRUE(server_.requests().empty()) << "a page was requested";
}

class ShellSettingsFailureTest : public AppTest {};

// The shell settings are read as strictly; their message is the application's own.
TEST_F(ShellSettingsFailureTest, UnreadableSettingsStopStartUp) {
    const Documents documents = documents_for(server_.url("/"));
    AppProcess& app = start_with_texts(home_, documents.app.dump(4), "{\"shell\": ");
    const auto exit = app.wait_exit(kStartupTimeout);
    ASSERT_TRUE(exit) << "the application is still running";
    EXPECT_TRUE(exit->exited_with_failure()) << exit->describe();
    EXPECT_FALSE(app.stderr_text().empty());
    EXPECT_EQ(app.stderr_text().find(kParseFailure), std::string::npos)
        << "the application document was blamed: " << app.stderr_text();
}

// Without a display it can open, start-up stops and says which display it tried.
class NoDisplayTest : public AppTest {};

TEST_F(NoDisplayTest, StopsNamingTheDisplayItCouldNotOpen) {
    struct Case {
        std::string display;
        std::string cause;
    };
    const Case cases[] = {
        {"", "no display (DISPLAY and WAYLAND_DISPLAY are empty)"},
        // No server listens there: with-desktop.sh's displays are numbered from the lowest free.
        {":4097", "cannot open display DISPLAY=:4097"},
    };
    for (const auto& [display, cause] : cases) {
        SCOPED_TRACE("DISPLAY=" + display);
        AppLaunch launch;
        launch.extra_environment = {{"DISPLAY", display}};
        AppProcess& app = start(documents_for(server_.url("/")), launch);
        const auto exit = app.wait_exit(kStartupTimeout);
        ASSERT_TRUE(exit) << "the application is still running";
        EXPECT_TRUE(exit->exited_with_failure()) << exit->describe();
        const std::string expected =
            "Error while running the application: failed to initialise GTK: " + cause + "\n";
        EXPECT_NE(app.stderr_text().find(expected), std::string::npos) << app.stderr_text();
    }
}

}  // namespace
}  // namespace halvik::e2e
