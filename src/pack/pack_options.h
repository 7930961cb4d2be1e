// The command line of halvik-pack, checked with the application's own URL and accelerator
// parsers, so whatever the packer accepts the packed application accepts too.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "util/result.h"
#include "util/web/url.h"

namespace halvik::pack {

struct PackOptions {
    // What the command does: pack a site (into --out, or for this user with --install), list
    // what is installed for this user, or uninstall one of those.
    enum class Action { Pack, List, Uninstall };
    Action action = Action::Pack;

    Url url;
    std::string name;  // product name: window class, title, data directory
    // Whether --name gave it; otherwise it is the host's and the site's own may replace it.
    bool name_given = false;
    std::string bundle_identifier;  // reverse DNS, valid as a session-bus name once mapped
    std::optional<std::string> icon_file;
    double width = 1200;
    double height = 780;
    bool tray = true;
    std::string shortcut;  // empty: none
    std::string user_agent;
    bool always_on_top = true;
    std::string out = ".";
    bool out_given = false;
    bool install = false;         // into this user's folders
    bool start_at_login = false;  // with install: an autostart entry
    // The desktop entry's categories: the site manifest's, mapped, or Network.
    std::vector<std::string> categories{"Network"};

    std::string uninstall_id;  // Action::Uninstall: the identifier or desktop id
    bool purge = false;        // Action::Uninstall: the application's data too
};

inline constexpr const char* kPackUsage =
    "usage: halvik-pack URL [--name NAME] [--id ID] [--icon FILE] [--width W --height H]\n"
    "                   [--tray|--no-tray] [--shortcut ACCEL] [--user-agent UA]\n"
    "                   [--always-on-top|--no-always-on-top] [--out DIR]\n"
    "                   [--install [--start-at-login]]\n"
    "       halvik-pack --list\n"
    "       halvik-pack --uninstall ID [--purge]\n";

// The arguments after the program's name. Failure texts say which argument is wrong and why.
Result<PackOptions> parse_pack_options(const std::vector<std::string>& arguments);

// "com.example.board" for "board.example.com": the host's labels reversed, every character a bus
// name does not allow replaced by "_"; an IP address is one element of its characters. Short ones
// are made three elements long, as AppStream wants: "app.halvik-pack." in front of a single
// element and ".app" after two ("com.excalidraw.app", "app.halvik-pack.127_0_0_1").
std::string identifier_for_host(const std::string& host);

// Failure text when `identifier` cannot name the application: two or more non-empty elements
// of letters, digits, "_" and "-", short enough that every file named after it (its bus-name form
// followed by ".metainfo.xml" is the longest) fits a file name.
Status check_bundle_identifier(const std::string& identifier);

// Failure text when `name` cannot name the application. It names a folder (its data directory),
// so it is one valid folder name on the common file systems: UTF-8, at most 255 bytes, no "/" or
// control character, neither "." nor "..".
Status check_name(const std::string& name);

// The Debian package and executable name for `name`: lower case, runs of anything but letters
// and digits as one "-", at most 128 characters; from the identifier's last element when the
// name leaves less than two characters.
std::string package_name_for(const std::string& name, const std::string& bundle_identifier);

}  // namespace halvik::pack
