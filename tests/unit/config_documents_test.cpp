// The application document and the shell settings document: reading them, the injected form
// of a window entry, and the start-up failure when one cannot be read.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/config/get_vorn_config.h"
#include "app/config/shell_settings.h"
#include "app/config/vorn_config.h"

namespace halvik {
namespace {

// Binary mode keeps the bytes as stored, which the exact lines and columns in the fault tests
// depend on. A file that cannot be opened raises nothing here: the result is an empty string, and
// the tests then fail when they search or parse it.
std::string read_source_file(const std::string& relative_path) {
    std::ifstream file(std::string(HALVIK_SOURCE_DIR) + "/" + relative_path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// The function-local static reads the file on the first call only, so a test can hold the returned
// reference for as long as it runs. Tests that alter the document work on a copy.
const std::string& embedded_app_document() {
    static const std::string document = read_source_file("app/app.json");
    return document;
}

const std::string& embedded_shell_settings() {
    static const std::string document = read_source_file("app/shell.json");
    return document;
}

// `document` with the first `from` replaced by `to`; the test fails if there is none.
std::string replaced(std::string document, std::string_view from, std::string_view to) {
    const std::size_t at = document.find(from);
    EXPECT_NE(at, std::string::npos) << "no " << from << " in the document";
    // EXPECT_NE records a failure but lets the function go on, and std::string::replace throws
    // std::out_of_range for npos. With this check a stale `from` stays an ordinary test failure
    // and the document comes back unchanged.
    if (at != std::string::npos) document.replace(at, from.size(), to);
    return document;
}

// A template so that the results of both readers can go through it. A read that wrongly succeeds
// gives a text equal to no expected message, so the comparison fails and shows what happened.
template <class T>
std::string error_of(const Result<T>& result) {
    return result ? "(no error)" : result.error();
}

// Key order and number form are the writer's, not the document's: `url_type` comes before
// `fullscreen` in app.json but after `resizable` here, and 1200 is written as 1200.0.
constexpr std::string_view kEmbeddedWindowJson =
    R"({"url":"https://excalidraw.com/","hide_title_bar":true,"fullscreen":false,)"
    R"("width":1200.0,"height":780.0,"resizable":true,"url_type":"web","always_on_top":true,)"
    R"("disabled_web_shortcuts":false,"activation_shortcut":"CmdOrControl+Shift+A"})";

TEST(AppDocument, EmbeddedDocumentReadsWithInjectIgnored) {
    const Result<VornConfig> config = read_vorn_config(embedded_app_document());
    ASSERT_TRUE(config) << config.error();
    // ASSERT rather than EXPECT, because the next line takes entry 0, which an empty list does not
    // have.
    ASSERT_EQ(config->windows.size(), 1u);
    const WindowConfig& entry = config->windows[0];
    EXPECT_EQ(entry, (WindowConfig{.url = "https://excalidraw.com/",
                                   .hide_title_bar = true,
                                   .fullscreen = false,
                                   .width = 1200,
                                   .height = 780,
                                   .resizable = true,
                                   .url_type = "web",
                                   .always_on_top = true,
                                   .disabled_web_shortcuts = false,
                                   .activation_shortcut = "CmdOrControl+Shift+A"}));
    EXPECT_EQ(config->user_agent.linux,
              "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/108.0.0.0 Safari/537.36");
    EXPECT_EQ(config->user_agent.macos,
              "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like "
              "Gecko) Version/16.1 Safari/605.1.15");
    EXPECT_EQ(config->user_agent.windows,
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/108.0.0.0 Safari/537.36");
    // The document gives true for linux and windows, so the one false value is the macos member.
    EXPECT_EQ(config->system_tray, (PlatformSpecific<bool>{false, true, true}));
    EXPECT_EQ(to_compact_json(entry), kEmbeddedWindowJson);
}

// Each case makes one edit to a valid document, so the expected message belongs to that edit
// alone. Where an edit causes two faults, the one met first is reported: renaming `height` to
// `width` also leaves `height` missing, but the repeated key is reached before the closing brace.
TEST(AppDocument, FaultsNameTheKeyAndPosition) {
    const std::string& document = embedded_app_document();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {replaced(document, R"("url": )", R"("address": )"),
         "missing field `url` at line 14 column 9"},
        {replaced(document, R"("height": 780)", R"("width": 780)"),
         "duplicate field `width` at line 9 column 20"},
        {replaced(document, R"("fullscreen": false)", R"("fullscreen": 1)"),
         "invalid type: integer `1`, expected a boolean at line 7 column 28"},
        {replaced(document, R"("fullscreen": false)", R"("fullscreen": "true")"),
         "invalid type: string \"true\", expected a boolean at line 7 column 33"},
        {replaced(document, R"("resizable": true)", R"("resizable": null)"),
         "invalid type: null, expected a boolean at line 10 column 30"},
        {replaced(document, R"("width": 1200)", R"("width": "1200")"),
         "invalid type: string \"1200\", expected f64 at line 8 column 28"},
        {replaced(document, R"("url_type": "web")", R"("url_type": ["web"])"),
         "invalid type: sequence, expected a string at line 5 column 25"},
        {replaced(document, R"("linux": true)", R"("linux": "yes")"),
         "invalid type: string \"yes\", expected a boolean at line 23 column 23"},
        // A member for another operating system is still required.
        {replaced(document, "\"linux\": true,\n        \"windows\": true", R"("linux": true)"),
         "missing field `windows` at line 24 column 5"},
        {document + "x", "trailing characters at line 28 column 1"},
        {document.substr(0, document.size() - 3),
         "EOF while parsing an object at line 26 column 16"},
        {R"({"windows": {}, "user_agent": {}, "system_tray": {}})",
         "invalid type: map, expected a sequence at line 1 column 13"},
        {R"({"windows": [], "user_agent": "Mozilla", "system_tray": {}})",
         "invalid type: string \"Mozilla\", expected struct PlatformSpecific at line 1 column 40"},
    };
    for (const auto& [text, error] : cases) {
        EXPECT_EQ(error_of(read_vorn_config(text)), error) << text;
    }
}

// A small document around one window entry written from (key, value) pairs.
using Members = std::vector<std::pair<std::string, std::string>>;

// Values are raw JSON text, so strings carry their own quotes. Order matters: the number test
// below changes the width by its index, 4. Keep braces out of the values, because the missing-key
// test takes the first `}` in the document as the end of the entry.
const Members kWindowMembers = {
    {"url", R"("https://example.com/")"},
    {"url_type", R"("web")"},
    {"hide_title_bar", "true"},
    {"fullscreen", "false"},
    {"width", "1200"},
    {"height", "780"},
    {"resizable", "true"},
    {"always_on_top", "false"},
    {"activation_shortcut", R"("CmdOrControl+Shift+A")"},
    {"disabled_web_shortcuts", "false"},
};

// Writes everything on one line, so a fault's column is simply its offset in the string plus 1.
// Keys and values are pasted in without escaping, which lets a test pass any JSON value, nested
// ones included.
std::string document_with_entry(const Members& members) {
    std::string entry = "{";
    for (const auto& [key, value] : members) {
        // Only the opening brace is there before the first member, so the size is 1 and no comma
        // is written; every later member gets one.
        if (entry.size() > 1) entry += ", ";
        entry += "\"" + key + "\": " + value;
    }
    entry += "}";
    return R"({"windows": [)" + entry +
           R"(], "user_agent": {"macos": "m", "linux": "l", "windows": "w"},)"
           R"( "system_tray": {"macos": false, "linux": true, "windows": true}})";
}

// Leaves out one key at a time and expects the message to name exactly that key.
TEST(AppDocument, EachWindowKeyIsRequired) {
    for (std::size_t omitted = 0; omitted < kWindowMembers.size(); ++omitted) {
        Members members = kWindowMembers;
        const std::string key = members[omitted].first;
        members.erase(members.begin() + static_cast<std::ptrdiff_t>(omitted));
        const std::string document = document_with_entry(members);
        // `find` counts from 0 and the reader from 1, hence the `+ 1` in the expected column. The
        // first `}` closes the window entry because the entry comes before the other objects.
        const std::size_t entry_end = document.find('}');
        EXPECT_EQ(error_of(read_vorn_config(document)),
                  "missing field `" + key + "` at line 1 column " + std::to_string(entry_end + 1));
    }
    // The control case: with no key left out the same document reads, so the failures above come
    // from the omission and not from the surrounding text.
    EXPECT_TRUE(read_vorn_config(document_with_entry(kWindowMembers)));
}

// The forms cover an integer, a fraction and exponents of either case and sign: 1.2e3, 12E2 and
// 120000e-2 all come to exactly 1200, so the doubles can be compared for equality.
TEST(AppDocument, AnyNumberFormGivesTheSameWidth) {
    for (const char* width : {"1200", "1200.0", "1.2e3", "12E2", "120000e-2"}) {
        Members members = kWindowMembers;
        members[4].second = width;
        const Result<VornConfig> config = read_vorn_config(document_with_entry(members));
        ASSERT_TRUE(config) << width << ": " << config.error();
        EXPECT_EQ(config->windows[0].width, 1200.0) << width;
        // The comma in the searched text pins the end of the number, so 1200.0 must be written
        // with that one decimal whichever form was read.
        EXPECT_NE(to_compact_json(config->windows[0]).find(R"("width":1200.0,)"), std::string::npos)
            << width;
    }
}

TEST(AppDocument, UnknownKeysAreIgnoredAndNeverInjected) {
    Members members = kWindowMembers;
    // One unknown key goes between known ones and the next at the end, so skipping has to work in
    // both places.
    members.insert(members.begin() + 3, {"title", R"("Halvik")"});
    // The nested `url` must be skipped with its value. Taken for the entry's own key, it would be
    // a duplicate.
    members.push_back({"extra", R"({"nested": [1, {"url": "x"}], "n": null})"});
    const Result<VornConfig> config = read_vorn_config(document_with_entry(members));
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(to_compact_json(config->windows[0]),
              R"({"url":"https://example.com/","hide_title_bar":true,"fullscreen":false,)"
              R"("width":1200.0,"height":780.0,"resizable":true,"url_type":"web",)"
              R"("always_on_top":false,"disabled_web_shortcuts":false,)"
              R"("activation_shortcut":"CmdOrControl+Shift+A"})");

    const std::string with_inject = replaced(embedded_app_document(), R"("inject": [])",
                                             R"("inject": [{"a": [1, {"b": null}]}, "x", 2.5])");
    EXPECT_TRUE(read_vorn_config(with_inject));
}

// The reader accepts a list with no windows and empty user agents, so code that takes the first
// window has to check for itself.
TEST(AppDocument, AnEmptyWindowListIsLeftToItsUser) {
    const Result<VornConfig> config = read_vorn_config(
        R"({"windows": [], "user_agent": {"macos": "", "linux": "", "windows": ""},)"
        R"( "system_tray": {"macos": true, "linux": false, "windows": true}})");
    ASSERT_TRUE(config) << config.error();
    EXPECT_TRUE(config->windows.empty());
    // Only the linux member is false, so this passes only if the value for Linux is the one
    // picked.
    EXPECT_FALSE(config->system_tray.for_this_system());
}

TEST(WindowJson, TextsAreEscapedSoTheInjectedScriptStaysValid) {
    // The flags are left out and so are false in the expected text. Both numbers are exact in
    // binary, which lets the record read back below compare equal.
    WindowConfig entry{.url = "https://example.com/?q=\"a\"&p=C:\\dir\\</script>\n\x01\xC3\xA9",
                       .width = 1366.25,
                       .height = -0.5,
                       .url_type = "local",
                       .activation_shortcut = "Alt+\""};
    const std::string json = to_compact_json(entry);
    // Quotes, backslashes, the newline and the control byte 0x01 are escaped, while the slash and
    // the two UTF-8 bytes of é pass through unchanged. Those two bytes sit in an ordinary literal
    // because a raw string would keep `\xC3` as four characters.
    EXPECT_EQ(json, R"({"url":"https://example.com/?q=\"a\"&p=C:\\dir\\</script>\n\u0001)"
                    "\xC3\xA9"
                    R"(","hide_title_bar":false,"fullscreen":false,"width":1366.25,"height":-0.5,)"
                    R"("resizable":false,"url_type":"local","always_on_top":false,)"
                    R"("disabled_web_shortcuts":false,"activation_shortcut":"Alt+\""})");

    // Read back as a window entry, the text gives the same record.
    const Result<VornConfig> read_back =
        read_vorn_config(R"({"windows": [)" + json +
                         R"(], "user_agent": {"macos": "", "linux": "", "windows": ""},)"
                         R"( "system_tray": {"macos": true, "linux": true, "windows": true}})");
    ASSERT_TRUE(read_back) << read_back.error();
    EXPECT_EQ(read_back->windows.at(0), entry);
}

TEST(ShellSettingsDocument, EmbeddedDocumentReads) {
    const Result<ShellSettings> settings = read_shell_settings(embedded_shell_settings());
    ASSERT_TRUE(settings) << settings.error();
    // Starts from the defaults and compares the whole record at the end, so a field that is read
    // but not set here must equal its default.
    ShellSettings expected;
    expected.shell.security.csp = std::nullopt;
    expected.shell.security.remote_bridge_grants = {
        {.domain = "excalidraw.com", .windows = {"vorn"}, .page_api = true, .services = {}}};
    expected.shell.updater.active = false;
    expected.shell.system_tray = {.icon_path = "png/icon_512.png", .icon_as_template = false};
    expected.shell.page_api = {.all = true, .fs = {.all = true, .scope = {"$DOWNLOAD/*"}}};
    expected.package = {.product_name = "Halvik", .version = "1.0.0"};
    expected.build = {.dist_dir = "../dist",
                      .dev_path = "../dist",
                      .before_build_command = "",
                      .before_dev_command = "",
                      .with_global_page_api = true};
    EXPECT_EQ(settings.value(), expected);
}

TEST(ShellSettingsDocument, ReadsByTheSameRules) {
    const std::string& document = embedded_shell_settings();
    // `csp` may be null or a string, and null reads as nullopt. The key itself must still be
    // there, as the `policy` case below shows.
    const Result<ShellSettings> with_csp =
        read_shell_settings(replaced(document, R"("csp": null)", R"("csp": "default-src 'self'")"));
    ASSERT_TRUE(with_csp) << with_csp.error();
    EXPECT_EQ(with_csp->shell.security.csp, "default-src 'self'");

    // Positions follow the rules of the application document. Removing the `product_name` line
    // takes its newline too, so the closing brace of that object is reported one line higher than
    // it stands in the file. A repeated key is refused as soon as it is read, before its second
    // value.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {replaced(document, R"("csp": null)", R"("csp": 1)"),
         "invalid type: integer `1`, expected a string at line 4 column 21"},
        {replaced(document, R"("csp": null)", R"("policy": null)"),
         "missing field `csp` at line 13 column 9"},
        {replaced(document, "\"product_name\": \"Halvik\",\n", ""),
         "missing field `product_name` at line 31 column 5"},
        {replaced(document, R"("windows": ["vorn"])", R"("windows": "vorn")"),
         "invalid type: string \"vorn\", expected a sequence at line 8 column 38"},
        {replaced(document, R"("active": false)", R"("active": false, "active": true)"),
         "duplicate field `active` at line 15 column 38"},
        {document + "}", "trailing characters at line 41 column 1"},
    };
    for (const auto& [text, error] : cases) {
        EXPECT_EQ(error_of(read_shell_settings(text)), error) << text;
    }
}

// EXPECT_EXIT hands over the raw wait status. WEXITSTATUS has a meaning only after a normal exit,
// so WIFEXITED is tested first, and a child killed by a signal does not count as a failure exit.
bool exited_with_failure(int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) != 0;
}

TEST(GetVornConfig, ReturnsBothRecords) {
    const auto [config, settings] =
        get_vorn_config({.app_document = embedded_app_document(),
                         .shell_settings_document = embedded_shell_settings()});
    EXPECT_EQ(config.windows.at(0).url, "https://excalidraw.com/");
    EXPECT_EQ(settings.package.product_name, "Halvik");
}

// EXPECT_EXIT runs each call in a child process, so the exit does not end the test program. The
// anchors in the patterns require the message to be all that is written to stderr.
TEST(GetVornConfigDeathTest, AnUnreadableDocumentStopsStartUp) {
    // Keys are matched by case, so `URL` is just an unknown key and `url` is reported missing.
    const std::string missing_url = replaced(embedded_app_document(), R"("url": )", R"("URL": )");
    EXPECT_EXIT(get_vorn_config({.app_document = missing_url,
                                 .shell_settings_document = embedded_shell_settings()}),
                exited_with_failure,
                "^Failed to parse vorn config: missing field `url` at line 14 column 9\n$");
    // The application document is read first.
    EXPECT_EXIT(get_vorn_config({.app_document = "[]", .shell_settings_document = "{"}),
                exited_with_failure,
                "^Failed to parse vorn config: invalid type: sequence, expected struct "
                "VornConfig at line 1 column 1\n$");
    // The application document is valid here, so start-up gets as far as the second one and the
    // message carries that document's own prefix.
    EXPECT_EXIT(get_vorn_config({.app_document = embedded_app_document(),
                                 .shell_settings_document = embedded_shell_settings() + ","}),
                exited_with_failure,
                "^Failed to parse shell settings: trailing characters at line 41 column 1\n$");
}

}  // namespace
}  // namespace halvik
