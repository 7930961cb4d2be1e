/*
 * Composes, as plain strings, the texts that go into a packed application, and the command line
 * that installs it. The functions keep no state and write no files; each builds its result from
 * the options and names passed in. Free text goes through the escaping helper of its target
 * format, since JSON, XML, desktop entries and the shell each reserve different characters.
 * desktop_exec must run before desktop_entry or autostart_entry when a command needs quoting,
 * because those two insert the Exec value exactly as they get it. packed_json also parses its own
 * output and fails if the readers reject it.
 */
#include "pack/packed_texts.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/config/shell_settings.h"
#include "app/config/vorn_config.h"
#include "util/desktop/bus_name.h"
#include "util/text/json_writer.h"
#include "util/text/utf8.h"

namespace halvik::pack {

namespace {

std::string json_number(double value) {
    std::string out;
    json::append_json_number(out, value);
    return out;
}

const char* json_bool(bool value) {
    return value ? "true" : "false";
}

// Text for XML character data and attribute values.
std::string xml_text(std::string_view text) {
    // Ampersands are replaced character by character in one pass, so the entities added here are
    // not escaped again: a<b&c becomes a&lt;b&amp;c. The apostrophe is left alone, so an attribute
    // value must stand in double quotes.
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A desktop-entry string value: backslash and line breaks escaped.
std::string desktop_string(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return out;
}

// `text` as one word for a POSIX shell.
std::string shell_word(std::string_view text) {
    // Only characters without a meaning to the shell count as plain. An empty text is not plain,
    // because unquoted it would vanish from the command; it comes out as two single quotes.
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("@%+=:,./_-").find(c) != std::string_view::npos;
    });
    if (plain) return std::string(text);
    std::string quoted = "'";
    for (const char c : text) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added, and a new one opened: it's becomes 'it'\''s'.
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string site_of(const PackOptions& options) {
    return options.url.scheme + "://" + *options.url.host +
           (options.url.port ? ":" + std::to_string(*options.url.port) : "");
}

}  // namespace

PackedNames packed_names(const PackOptions& options, std::string version, std::string date) {
    // The values follow the order of the fields in PackedNames: package, desktop_id, version,
    // date. All but package and version are told apart by position alone, so a reordered struct
    // needs this line changed too.
    return {package_name_for(options.name, options.bundle_identifier),
            bus_name_for(options.bundle_identifier), std::move(version), std::move(date)};
}

Result<PackedJson> packed_json(const PackOptions& options) {
    // json::quoted brings its own quotation marks, which is why the text around these values has
    // none. The one user agent serves all three platforms below.
    const std::string user_agent = json::quoted(options.user_agent);
    std::string app = "{\n    \"windows\": [\n        {\n";
    app += "            \"url\": " + json::quoted(options.url.href()) + ",\n";
    app += "            \"url_type\": \"web\",\n";
    app += "            \"hide_title_bar\": true,\n";
    app += "            \"fullscreen\": false,\n";
    app += "            \"width\": " + json_number(options.width) + ",\n";
    app += "            \"height\": " + json_number(options.height) + ",\n";
    app += "            \"resizable\": true,\n";
    app +=
        "            \"always_on_top\": " + std::string(json_bool(options.always_on_top)) + ",\n";
    app += "            \"activation_shortcut\": " + json::quoted(options.shortcut) + ",\n";
    app += "            \"disabled_web_shortcuts\": false\n";
    app += "        }\n    ],\n    \"user_agent\": {\n";
    app += "        \"macos\": " + user_agent + ",\n";
    app += "        \"linux\": " + user_agent + ",\n";
    app += "        \"windows\": " + user_agent + "\n    },\n";
    // The tray option reaches Linux and Windows; the macOS value is fixed to false.
    const std::string tray = json_bool(options.tray);
    app += "    \"system_tray\": {\n        \"macos\": false,\n        \"linux\": " + tray +
           ",\n        \"windows\": " + tray + "\n    },\n    \"inject\": []\n}\n";

    // The grant names the host of the packed URL, so the page API is opened to that site.
    // HALVIK_VERSION is joined to the raw strings beside it by the preprocessor's literal pasting,
    // so it has to be a string literal, and it goes in without JSON escaping.
    std::string shell = R"({
    "shell": {
        "security": {
            "csp": null,
            "remote_bridge_grants": [
                {
                    "domain": )" +
                        json::quoted(*options.url.host) +
                        R"(,
                    "windows": ["vorn"],
                    "page_api": true,
                    "services": []
                }
            ]
        },
        "updater": {
            "active": false
        },
        "system_tray": {
            "icon_path": "png/icon_512.png",
            "icon_as_template": false
        },
        "page_api": {
            "all": true,
            "fs": {
                "all": true,
                "scope": ["$DOWNLOAD/*"]
            }
        }
    },
    "package": {
        "product_name": )" +
                        json::quoted(options.name) +
                        R"(,
        "version": ")" HALVIK_VERSION R"("
    },
    "build": {
        "dist_dir": "../dist",
        "dev_path": "../dist",
        "before_build_command": "",
        "before_dev_command": "",
        "with_global_page_api": true
    }
}
)";
    // The packed program will read them with these same readers; a text they refuse must never
    // reach a user's machine as an application that cannot start.
    if (auto read = read_vorn_config(app); !read) {
        return fail("the application document would not read back: " + read.error());
    }
    if (auto read = read_shell_settings(shell); !read) {
        return fail("the shell settings would not read back: " + read.error());
    }
    return PackedJson{std::move(app), std::move(shell)};
}

Result<std::string> desktop_exec(const std::vector<std::string>& words) {
    // Characters the format reserves: a word holding one is quoted, and inside the quotes these
    // four take a backslash.
    constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    // These four keep a meaning inside double quotes; the other reserved characters are harmless
    // once quoted.
    constexpr std::string_view kEscapedInQuotes = "\"`$\\";
    std::string exec;
    for (const std::string& word : words) {
        if (!is_valid_utf8(word)) return fail("\"" + word + "\" is not UTF-8 text");
        for (const char c : word) {
            // The cast matters where char is signed: the bytes of a letter like é would be
            // negative and be taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                return fail("\"" + word + "\" holds a control character");
        }
        // An empty word is quoted too, or the argument would disappear from the command.
        const bool quote = word.empty() || word.find_first_of(kReserved) != std::string::npos;
        std::string argument = quote ? "\"" : "";
        for (const char c : word) {
            if (quote && kEscapedInQuotes.find(c) != std::string_view::npos) argument += '\\';
            argument += c;
            // A single % starts a field code such as %f, so 50% is written 50%%. That alone does
            // not call for quotes.
            if (c == '%') argument += '%';
        }
        if (quote) argument += '"';
        if (!exec.empty()) exec += ' ';
        exec += argument;
    }
    // Exec is escaped twice: first as an argument, then as a string value. The word a$b becomes
    // "a\$b" in the loop and "a\\$b" here; a backslash in a word ends up as four.
    return desktop_string(exec);
}

namespace {

// The lines a desktop entry and an autostart entry share, up to Terminal; `comment` follows the
// site's name.
std::string entry_head(const PackOptions& options, const std::string& exec, const char* comment) {
    // `exec` is inserted as it is, because desktop_exec has already escaped it and a second pass
    // would double its backslashes again. Icon is a bare name, matched by the PNG files that
    // write_tree installs under the same bundle identifier.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           desktop_string(options.name) + "\nComment=" + desktop_string(site_of(options)) +
           comment + "\nExec=" + exec + "\nIcon=" + options.bundle_identifier +
           "\nTerminal=false\n";
}

}  // namespace

std::string desktop_entry(const PackOptions& options, const std::string& exec) {
    std::string categories;
    // Each category ends with a semicolon, the last one included, as the format has it for lists:
    // Network and Office give Network;Office;
    for (const std::string& category : options.categories) categories += category + ";";
    // StartupWMClass lets a desktop tie an open window to this entry. It holds the application's
    // name, the same text packed_json stores as product_name.
    return entry_head(options, exec, " in a window of its own") +
           "StartupNotify=true\n"
           "StartupWMClass=" +
           desktop_string(options.name) +
           "\n"
           // One window, which notifies: desktops offer no "New Window" and list it among the
           // programs that send notifications. A site in a window is no web browser.
           "SingleMainWindow=true\n"
           "X-GNOME-SingleWindow=true\n"
           "X-GNOME-UsesNotifications=true\n"
           "Categories=" +
           categories + "\n";
}

std::string autostart_entry(const PackOptions& options, const std::string& exec) {
    // No start-up notification: the window may stay hidden, and a busy pointer would wait for it.
    return entry_head(options, exec, " in a window of its own, started at login") +
           "StartupNotify=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::string metainfo(const PackOptions& options, const PackedNames& names) {
    const std::string name = xml_text(options.name);
    // Validators refuse addresses in the summary and frown on them in the description: the site
    // is named by its host.
    const std::string site = xml_text(*options.url.host);
    // The launchable id must equal the file name under share/applications, and write_tree builds
    // that name from the same desktop_id. In the same way, the binary is the package name that
    // write_program_tree uses in bin/.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<component type="desktop-application">
  <id>)" + names.desktop_id +
           R"(</id>
  <metadata_license>CC0-1.0</metadata_license>
  <project_license>MIT</project_license>
  <name>)" +
           name +
           R"(</name>
  <summary>The web application of )" +
           site +
           R"( in a window of its own</summary>
  <description>
    <p>)" + name +
           " shows the site " + site +
           R"( as a desktop application, made with halvik-pack.</p>
  </description>
  <developer_name>halvik-pack</developer_name>
  <launchable type="desktop-id">)" +
           names.desktop_id + R"(.desktop</launchable>
  <provides>
    <binary>)" +
           names.package +
           R"(</binary>
  </provides>
  <content_rating type="oars-1.1"/>
  <releases>
    <release version=")" +
           names.version + R"(" date=")" + names.date + R"("/>
  </releases>
</component>
)";
}

std::string control_file(const PackOptions& options, const PackedNames& names,
                         const std::string& architecture, const std::string& depends,
                         std::uint64_t installed_kib) {
    std::string summary = options.name + " (" + site_of(options) + ") as a desktop application";
    // A line break would end the Description field's first line and let the rest be read as
    // something else, so it becomes a space.
    for (char& c : summary) {
        if (c == '\n') c = ' ';
    }
    // Each field takes one line. The last line starts with a space, which makes it the long part
    // of the Description and not a new field.
    return "Package: " + names.package + "\nVersion: " + names.version +
           "\nArchitecture: " + architecture +
           "\nMaintainer: halvik-pack <packages@vorn.invalid>\nInstalled-Size: " +
           std::to_string(installed_kib) + "\nDepends: " + depends +
           "\nRecommends: ca-certificates\nSection: web\nPriority: optional\nDescription: " +
           summary + "\n Made with halvik-pack from Halvik " + names.version + ".\n";
}

std::string install_command(const std::string& deb, bool is_root, bool has_sudo) {
    // Quoting keeps a path with spaces in one piece: /tmp/a b.deb gives apt install '/tmp/a
    // b.deb'.
    std::string command = "apt install " + shell_word(deb);
    if (is_root) return command;
    // Without sudo the result is a hint for a person to read, not a command a shell could run.
    return has_sudo ? "sudo " + command : "as root: " + command;
}

}  // namespace halvik::pack
