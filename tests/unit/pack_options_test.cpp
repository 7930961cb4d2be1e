#include "pack/pack_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/config/shell_settings.h"
#include "app/config/vorn_config.h"
#include "pack/domain_name.h"
#include "pack/packed_texts.h"
#include "util/desktop/bus_name.h"

namespace halvik::pack {
namespace {

TEST(PackOptions, DefaultsComeFromTheUrl) {
    const auto options = parse_pack_options({"https://www.Excalidraw.com/board?x=1"});
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options->url.href(), "https://www.excalidraw.com/board?x=1");
    EXPECT_EQ(options->name, "Excalidraw");
    EXPECT_EQ(options->bundle_identifier, "com.excalidraw.www");
    EXPECT_EQ(options->width, 1200);
    EXPECT_EQ(options->height, 780);
    EXPECT_TRUE(options->tray);
    EXPECT_TRUE(options->always_on_top);
    // No global shortcut unless asked: two packed applications would fight over one.
    EXPECT_EQ(options->shortcut, "");
    EXPECT_EQ(options->out, ".");
}

TEST(PackOptions, EveryOptionIsTaken) {
    const auto options = parse_pack_options(
        {"--name", "My Board", "http://127.0.0.1:8080/", "--id", "org.example.board", "--icon",
         "i.png", "--width", "800", "--height", "600.5", "--no-tray", "--shortcut",
         "CmdOrControl+Alt+B", "--user-agent", "UA/1", "--no-always-on-top", "--out", "dist"});
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options->name, "My Board");
    EXPECT_EQ(options->bundle_identifier, "org.example.board");
    EXPECT_EQ(options->icon_file, "i.png");
    EXPECT_EQ(options->width, 800);
    EXPECT_EQ(options->height, 600.5);
    EXPECT_FALSE(options->tray);
    EXPECT_EQ(options->shortcut, "CmdOrControl+Alt+B");
    EXPECT_EQ(options->user_agent, "UA/1");
    EXPECT_FALSE(options->always_on_top);
    EXPECT_EQ(options->out, "dist");
}

std::string repeated(const std::string& text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

TEST(PackOptions, InstallingListingAndUninstallingAreTaken) {
    using Action = PackOptions::Action;
    const auto install = parse_pack_options({"https://a.com/", "--install", "--start-at-login"});
    ASSERT_TRUE(install) << install.error();
    EXPECT_EQ(install->action, Action::Pack);
    EXPECT_TRUE(install->install);
    EXPECT_TRUE(install->start_at_login);
    EXPECT_FALSE(install->out_given);
    EXPECT_FALSE(install->name_given);
    EXPECT_TRUE(parse_pack_options({"https://a.com/", "--install", "--out", "o"})->out_given);
    EXPECT_TRUE(parse_pack_options({"https://a.com/", "--name", "A"})->name_given);

    EXPECT_EQ(parse_pack_options({"--list"})->action, Action::List);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--uninstall", "org.example.board"},
          {"--uninstall", "org.example.board", "--purge"},
          {"--purge", "--uninstall", "org.example.board"}}) {
        const auto uninstall = parse_pack_options(arguments);
        ASSERT_TRUE(uninstall) << uninstall.error();
        EXPECT_EQ(uninstall->action, Action::Uninstall);
        EXPECT_EQ(uninstall->uninstall_id, "org.example.board");
        EXPECT_EQ(uninstall->purge, arguments.size() == 3);
    }
}

TEST(PackOptions, ExecValuesAreQuotedAsDesktopsReadThem) {
    struct Case {
        std::vector<std::string> words;
        std::string exec;
    };
    const std::vector<Case> cases{
        {{"/home/u/.local/share/halvik-apps/a.b/bin/a"},
         "/home/u/.local/share/halvik-apps/a.b/bin/a"},
        {{"env", "HALVIK_STARTED_AT_LOGIN=1", "/home/u/bin/a"},
         "env HALVIK_STARTED_AT_LOGIN=1 /home/u/bin/a"},
        {{"/home/my user/bin/a"}, "\"/home/my user/bin/a\""},
        // Inside quotes ", `, $ and \ take a backslash; the value's own escape doubles it.
        {{"/h/$HOME/\"q\"/`x`"}, "\"/h/\\\\$HOME/\\\\\"q\\\\\"/\\\\`x\\\\`\""},
        {{"/h/back\\slash"}, "\"/h/back\\\\\\\\slash\""},
        {{"/h/50%/a"}, "/h/50%%/a"},
        {{"/h/it's"}, "\"/h/it's\""},
        {{"/h/\xC3\xA9t\xC3\xA9"}, "/h/\xC3\xA9t\xC3\xA9"},
    };
    for (const Case& c : cases) {
        const auto exec = desktop_exec(c.words);
        ASSERT_TRUE(exec) << exec.error();
        EXPECT_EQ(*exec, c.exec) << testing::PrintToString(c.words);
    }
    EXPECT_EQ(desktop_exec({"/h/line\nbreak"}).error(),
              "\"/h/line\nbreak\" holds a control character");
    EXPECT_EQ(desktop_exec({"/h/caf\xE9"}).error(), "\"/h/caf\xE9\" is not UTF-8 text");
}

TEST(PackOptions, NamesAndIdentifiersAtTheirLimitsAreTaken) {
    struct Case {
        const char* label;
        std::vector<std::string> arguments;
    };
    const std::vector<Case> cases{
        {"a 255-byte name", {"https://a.com/", "--name", std::string(255, 'n')}},
        {"127 times e-acute: 254 bytes", {"https://a.com/", "--name", repeated("\xC3\xA9", 127)}},
        {"a name of letters of other scripts", {"https://a.com/", "--name", "黒板 · Tafel"}},
        {"an identifier whose metainfo file name is 255 bytes",
         {"https://a.com/", "--id", "org." + std::string(238, 'b')}},
        {"a user agent of products and comments",
         {"https://a.com/", "--user-agent", "Board/2.0 (X11; Linux) Extra (caf\xC3\xA9)"}},
    };
    for (const Case& c : cases) {
        const auto options = parse_pack_options(c.arguments);
        EXPECT_TRUE(options) << c.label << ": " << options.error();
    }
}

TEST(PackOptions, BadInputIsRefusedWithItsReason) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::vector<Case> cases{
        {{}, "no URL given"},
        {{"example.com"}, "\"example.com\" is not a URL: relative URL without a base"},
        {{"https://exa mple.com/"},
         "\"https://exa mple.com/\" is not a URL: invalid domain character"},
        {{"https://example.com:99999/"},
         "\"https://example.com:99999/\" is not a URL: invalid port number"},
        {{"ftp://example.com/"},
         "\"ftp://example.com/\" is not a web address: the scheme must be http or https"},
        {{"file:///etc/passwd"},
         "\"file:///etc/passwd\" is not a web address: the scheme must be http or https"},
        {{"https://user:secret@example.com/"},
         "\"https://user:secret@example.com/\" carries a user name or password, which every "
         "user of the packed application would send"},
        {{"https://a.com/", "https://b.com/"}, "one URL only; \"https://b.com/\" is a second one"},
        {{"https://a.com/", "--shortcut", "Ctrl+Shift+Nope"},
         "--shortcut: invalid accelerator \"Ctrl+Shift+Nope\": unknown key \"Nope\""},
        {{"https://a.com/", "--shortcut", "Shift+"},
         "--shortcut: invalid accelerator \"Shift+\": empty part"},
        {{"https://a.com/", "--shortcut", "Ctrl+Shift"},
         "--shortcut: invalid accelerator \"Ctrl+Shift\": no key"},
        {{"https://a.com/", "--width", "800"}, "--width and --height go together"},
        {{"https://a.com/", "--width", "0", "--height", "600"},
         "--width must be a size in pixels between 1 and 100000, not \"0\""},
        {{"https://a.com/", "--width", "800", "--height", "6e"},
         "--height must be a size in pixels between 1 and 100000, not \"6e\""},
        {{"https://a.com/", "--id", "single"},
         "--id \"single\" cannot name an application: it needs two or more elements, as in "
         "com.example.app"},
        {{"https://a.com/", "--id", "com..app"},
         "--id \"com..app\" cannot name an application: an element is empty"},
        {{"https://a.com/", "--id", "com.ex ample"},
         "--id \"com.ex ample\" cannot name an application: only letters, digits, \"_\" and "
         "\"-\" may form an element"},
        {{"https://a.com/", "--name", ""}, "--name must not be empty"},
        {{"https://a.com/", "--name", "a/b"}, "--name must not hold \"/\" or control characters"},
        {{"https://a.com/", "--name", ".."}, "--name cannot be . or .."},
        {{"https://a.com/", "--name", "line\nbreak"},
         "--name must not hold \"/\" or control characters"},
        {{"https://a.com/", "--name", "C1 \xC2\x85 control"},
         "--name must not hold \"/\" or control characters"},
        {{"https://a.com/", "--name", std::string("nul\0inside", 10)},
         "--name must not hold \"/\" or control characters"},
        {{"https://a.com/", "--name", "Latin-1 caf\xE9"}, "--name must be UTF-8 text"},
        // 200 times "é": 400 bytes, which no common file system takes as a folder's name.
        {{"https://a.com/", "--name", repeated("\xC3\xA9", 200)},
         "--name is 400 bytes long; it names the application's folder, and a folder name holds "
         "at most 255 bytes"},
        {{"https://a.com/", "--name", std::string(256, 'a')},
         "--name is 256 bytes long; it names the application's folder, and a folder name holds "
         "at most 255 bytes"},
        // The metainfo file's name is the bus-name form and ".metainfo.xml": 243 + 13 bytes.
        {{"https://a.com/", "--id", "org." + std::string(239, 'b')},
         "--id \"org." + std::string(239, 'b') +
             "\" cannot name an application: too long: its metainfo file would be named with 256 "
             "bytes, and a file name holds at most 255"},
        // Elements that start with a digit take a "_" in the bus name, so the files' names grow.
        {{"https://a.com/", "--id", "org" + repeated(".1", 120)},
         "--id \"org" + repeated(".1", 120) +
             "\" cannot name an application: too long: its metainfo file would be named with 376 "
             "bytes, and a file name holds at most 255"},
        {{"https://a.com/", "--user-agent", "UA\r\nX-Injected: yes"},
         "--user-agent cannot be sent as a User-Agent header: it holds a line break at character "
         "3: a user agent is one header line, and what follows a break would be sent as headers "
         "of its own"},
        {{"https://a.com/", "--user-agent", "Board; build 7"},
         "--user-agent cannot be sent as a User-Agent header: \";\" at character 6 cannot stand "
         "there: a user agent is products such as Name/1.0 (ASCII letters, digits and "
         "!#$%&'*+-.^_`|~) and (comments), separated by spaces"},
        {{"https://a.com/", "--user-agent", ""},
         "--user-agent cannot be sent as a User-Agent header: it is empty"},
        {{"https://a.com/", "--out"}, "--out needs a value"},
        {{"https://a.com/", "--out", ""}, "--out must not be empty"},
        {{"https://a.com/", "--colour", "red"}, "unknown option --colour"},
        {{"https://a.com/", "--start-at-login"}, "--start-at-login goes with --install"},
        {{"https://a.com/", "--purge"}, "--purge goes with --uninstall"},
        {{"--list", "https://a.com/"}, "--list takes no other argument"},
        {{"--list", "--install"}, "--list takes no other argument"},
        {{"--uninstall"}, "--uninstall needs a value"},
        {{"--uninstall", ""}, "--uninstall needs an identifier"},
        {{"--uninstall", "a.b", "--name", "X"},
         "--uninstall takes an identifier and --purge, nothing else"},
        {{"--uninstall", "a.b", "https://a.com/"},
         "--uninstall takes an identifier and --purge, nothing else"},
    };
    for (const Case& c : cases) {
        const auto options = parse_pack_options(c.arguments);
        ASSERT_FALSE(options) << testing::PrintToString(c.arguments);
        EXPECT_EQ(options.error(), c.error) << testing::PrintToString(c.arguments);
    }
}

TEST(PackOptions, NamesAndIdentifiersFromHosts) {
    struct Case {
        const char* host;
        const char* name;
        const char* identifier;
        const char* bus_name;
        const char* package;
    };
    const std::vector<Case> cases{
        {"excalidraw.com", "Excalidraw", "com.excalidraw.app", "com.excalidraw.app", "excalidraw"},
        {"www.example.co.uk", "Example", "uk.co.example.www", "uk.co.example.www", "example"},
        {"app.my-site.io", "My-site", "io.my-site.app", "io.my_site.app", "my-site"},
        {"3d.example.org", "Example", "org.example.3d", "org.example._3d", "example"},
        {"localhost", "Localhost", "app.halvik-pack.localhost", "app.halvik_pack.localhost",
         "localhost"},
        {"127.0.0.1", "127.0.0.1", "app.halvik-pack.127_0_0_1", "app.halvik_pack._127_0_0_1",
         "127-0-0-1"},
        {"[::1]", "[::1]", "app.halvik-pack.___1_", "app.halvik_pack.___1_", "app-1"},
        {"xn--bcher-kva.example",
         "B\xC3\xBC"
         "cher",
         "example.xn--bcher-kva.app", "example.xn__bcher_kva.app", "b-cher"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(name_for_host(c.host), c.name) << c.host;
        const std::string identifier = identifier_for_host(c.host);
        EXPECT_EQ(identifier, c.identifier) << c.host;
        EXPECT_TRUE(check_bundle_identifier(identifier)) << c.host;
        EXPECT_EQ(bus_name_for(identifier), c.bus_name) << c.host;
        const std::string package = package_name_for(c.name, identifier);
        EXPECT_EQ(package, c.package) << c.host;
    }
    EXPECT_EQ(package_name_for("My Board!", "org.example.board"), "my-board");
    EXPECT_EQ(package_name_for("黒板", "org.example.board"), "board");
    EXPECT_EQ(package_name_for("黒板", "org.example.x"), "app-x");
    // The package's name also names its .deb file, which must fit a file name.
    EXPECT_EQ(package_name_for(std::string(255, 'a'), "org.example.x"), std::string(128, 'a'));
    EXPECT_EQ(package_name_for(std::string(127, 'a') + " b", "org.example.x"),
              std::string(127, 'a'));
}

TEST(PackOptions, TheInstallCommandFitsTheUser) {
    struct Case {
        const char* deb;
        bool is_root;
        bool has_sudo;
        const char* command;
    };
    const std::vector<Case> cases{
        {"/out/board_1.0.0_amd64.deb", true, false, "apt install /out/board_1.0.0_amd64.deb"},
        {"/out/board_1.0.0_amd64.deb", true, true, "apt install /out/board_1.0.0_amd64.deb"},
        {"/out/board_1.0.0_amd64.deb", false, true, "sudo apt install /out/board_1.0.0_amd64.deb"},
        {"/out/board_1.0.0_amd64.deb", false, false,
         "as root: apt install /out/board_1.0.0_amd64.deb"},
        {"/home/me/My Apps/it's_1.0.0_amd64.deb", false, true,
         "sudo apt install '/home/me/My Apps/it'\\''s_1.0.0_amd64.deb'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(install_command(c.deb, c.is_root, c.has_sudo), c.command) << c.deb;
    }
}

TEST(PackOptions, DocumentsReadBackWithTheApplicationsReaders) {
    const auto options =
        parse_pack_options({"https://board.example.org:8443/start", "--name", "Board \"Q\"",
                            "--width", "640", "--height", "480", "--no-tray", "--shortcut",
                            "Ctrl+Shift+B", "--user-agent", "UA/1 (a \\\\ b \"q\")"});
    ASSERT_TRUE(options) << options.error();
    const auto texts = packed_json(*options);
    ASSERT_TRUE(texts) << texts.error();
    const auto config = read_vorn_config(texts->app_document);
    ASSERT_TRUE(config) << config.error();
    ASSERT_EQ(config->windows.size(), 1u);
    const WindowConfig& window = config->windows[0];
    EXPECT_EQ(window.url, "https://board.example.org:8443/start");
    EXPECT_EQ(window.url_type, "web");
    EXPECT_EQ(window.width, 640);
    EXPECT_EQ(window.height, 480);
    EXPECT_TRUE(window.always_on_top);
    EXPECT_EQ(window.activation_shortcut, "Ctrl+Shift+B");
    EXPECT_FALSE(config->system_tray.for_this_system());
    EXPECT_EQ(config->user_agent.for_this_system(), "UA/1 (a \\\\ b \"q\")");

    const auto settings = read_shell_settings(texts->shell_settings_document);
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings->package.product_name, "Board \"Q\"");
    EXPECT_EQ(settings->package.version, HALVIK_VERSION);
    ASSERT_EQ(settings->shell.security.remote_bridge_grants.size(), 1u);
    const RemoteBridgeGrant& grant = settings->shell.security.remote_bridge_grants[0];
    EXPECT_EQ(grant.domain, "board.example.org");
    EXPECT_EQ(grant.windows, std::vector<std::string>{"vorn"});
    EXPECT_TRUE(grant.page_api);
}

}  // namespace
}  // namespace halvik::pack
