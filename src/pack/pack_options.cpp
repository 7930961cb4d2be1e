/*
 * Turns the command line into checked PackOptions, and derives a bundle identifier or package name
 * where one is needed. Parsing first collects the raw values, then settles the action, and only
 * for packing goes on to check the URL, sizes, shortcut, name, identifier and user agent. The URL
 * comes before the name and identifier because both default to something made from its host. The
 * first problem found ends the parse with its failure text. Derived values pass the same checks as
 * given ones.
 */
#include "pack/pack_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <utility>

#include "pack/domain_name.h"
#include "util/desktop/accelerator.h"
#include "util/desktop/bus_name.h"
#include "util/text/utf8.h"
#include "util/web/user_agent.h"

namespace halvik::pack {

namespace {

// The longest file or folder name ext4, Btrfs, XFS and the rest of the common file systems take.
constexpr std::size_t kLongestFileName = 255;
// Counted in check_bundle_identifier: its 13 bytes leave 242 for the bus name.
constexpr std::string_view kMetainfoSuffix = ".metainfo.xml";
// The package name also names the .deb; with the version and architecture after it, this keeps
// that within kLongestFileName.
constexpr std::size_t kLongestPackageName = 128;

constexpr const char* kDefaultUserAgent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/108.0.0.0 Safari/537.36";

// Compares plain ASCII ranges, so the locale has no say and each byte of a multi-byte UTF-8
// character counts as something else.
bool is_ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Empty parts are kept: "a..b" gives "a", "" and "b", and empty text gives one empty part. The
// identifier check relies on this to see empty elements, and package_name_for to call back() on
// the result.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : text) {
        if (c == separator) {
            parts.push_back(std::move(part));
            // A moved-from string has no specified content, so it is cleared before reuse.
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(std::move(part));
    return parts;
}

Result<double> parse_size(const std::string& option, const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end must be reached, so "800px" is refused. from_chars also reads "nan", which would
    // slip through both range comparisons, hence isfinite.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        value < 1 || value > 100000) {
        return fail(option + " must be a size in pixels between 1 and 100000, not \"" + text +
                    "\"");
    }
    return value;
}

}  // namespace

std::string identifier_for_host(const std::string& host) {
    std::vector<std::string> elements;
    if (is_ip_address(host)) {
        // An address has no domain to reverse: its characters become one element.
        std::string element;
        for (const char c : host) element += is_ascii_alnum(c) ? c : '_';
        elements.push_back(std::move(element));
    } else {
        std::vector<std::string> labels = split(host, '.');
        std::reverse(labels.begin(), labels.end());
        for (const std::string& label : labels) {
            std::string element;
            for (const char c : label) element += is_ascii_alnum(c) || c == '-' ? c : '_';
            // A host ending in a dot splits into an empty last label, which would make an empty
            // element and fail check_bundle_identifier.
            if (element.empty()) element += '_';
            elements.push_back(std::move(element));
        }
    }
    // AppStream takes an identifier for reverse DNS when it has three elements or more and starts
    // with a top-level domain.
    if (elements.size() == 1) elements.insert(elements.begin(), {"app", "halvik-pack"});
    // A single element has already grown to three above, so this adds only to hosts of two labels.
    if (elements.size() == 2) elements.emplace_back("app");
    std::string identifier;
    for (const std::string& element : elements) {
        if (!identifier.empty()) identifier += '.';
        identifier += element;
    }
    return identifier;
}

Status check_bundle_identifier(const std::string& identifier) {
    const auto wrong = [&](const std::string& why) {
        return fail("--id \"" + identifier + "\" cannot name an application: " + why);
    };
    // Two elements are enough here; the three that identifier_for_host makes are not demanded of a
    // given --id.
    const std::vector<std::string> elements = split(identifier, '.');
    if (elements.size() < 2) return wrong("it needs two or more elements, as in com.example.app");
    for (const std::string& element : elements) {
        if (element.empty()) return wrong("an element is empty");
        for (const char c : element) {
            if (!is_ascii_alnum(c) && c != '_' && c != '-') {
                return wrong("only letters, digits, \"_\" and \"-\" may form an element");
            }
        }
    }
    // The longest name made from it is its metainfo file's, from the bus name (which is longer
    // than the identifier when an element starts with a digit).
    const std::size_t longest = bus_name_for(identifier).size() + kMetainfoSuffix.size();
    if (longest > kLongestFileName) {
        return wrong("too long: its metainfo file would be named with " + std::to_string(longest) +
                     " bytes, and a file name holds at most " + std::to_string(kLongestFileName));
    }
    return {};
}

Status check_name(const std::string& name) {
    if (name.empty()) return fail("--name must not be empty");
    if (!is_valid_utf8(name)) return fail("--name must be UTF-8 text");
    // Walks one character at a time. The UTF-8 check above must come first: it ensures that a C2
    // byte has a second byte to look at.
    for (std::string_view rest = name; !rest.empty();) {
        const std::size_t length = utf8_sequence_length(rest);
        // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20,
        // refusing every accented letter.
        const auto lead = static_cast<unsigned char>(rest[0]);
        // C1 controls (U+0080 to U+009F) are C2 80 to C2 9F.
        const bool c1 = lead == 0xC2 && static_cast<unsigned char>(rest[1]) < 0xA0;
        if (lead < 0x20 || lead == 0x7F || lead == '/' || c1) {
            return fail("--name must not hold \"/\" or control characters");
        }
        rest.remove_prefix(length);
    }
    // It is also the data directory's name, one path component.
    if (name == "." || name == "..") return fail("--name cannot be . or ..");
    if (name.size() > kLongestFileName) {
        return fail("--name is " + std::to_string(name.size()) +
                    " bytes long; it names the application's folder, and a folder name holds at "
                    "most " +
                    std::to_string(kLongestFileName) + " bytes");
    }
    return {};
}

namespace {

// Lower-case letters and digits, other runs as one "-", none at either end.
std::string slug(std::string_view text) {
    // "Foo & Bar!" becomes "foo-bar". Non-ASCII letters act as separators, so text without ASCII
    // letters or digits comes out empty.
    std::string out;
    for (const char c : text) {
        if (is_ascii_alnum(c)) {
            out += ascii_lower(c);
        } else if (!out.empty() && out.back() != '-') {
            out += '-';
        }
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

}  // namespace

std::string package_name_for(const std::string& name, const std::string& bundle_identifier) {
    std::string package = slug(name);
    // The cut can fall just after a "-", so the end is trimmed again. A slug starts with a letter
    // or digit, which stops that loop before the text is empty.
    if (package.size() > kLongestPackageName) {
        package.resize(kLongestPackageName);
        while (package.back() == '-') package.pop_back();
    }
    // Otherwise the identifier's last element is used: name "X" with com.example.x gives "app-x",
    // with com.example.board "board".
    if (package.size() >= 2) return package;
    package = slug(split(bundle_identifier, '.').back());
    // Debian wants two characters at least, the first a letter or digit.
    return package.size() >= 2 ? package : package.empty() ? "app" : "app-" + package;
}

Result<PackOptions> parse_pack_options(const std::vector<std::string>& arguments) {
    PackOptions options;
    // Optional, so that an option given as empty text differs from one not given: an empty --name
    // is refused, not replaced by the host's.
    std::optional<std::string> url_text;
    std::optional<std::string> name;
    std::optional<std::string> identifier;
    std::optional<std::string> width;
    std::optional<std::string> height;
    std::optional<std::string> uninstall;
    std::string user_agent = kDefaultUserAgent;
    bool list = false;

    // Options with a null target are stored by the branches in the loop below; a new null entry
    // needs its own branch there, or the last else dereferences null.
    const std::map<std::string, std::optional<std::string>*> valued{
        {"--name", &name},         {"--id", &identifier}, {"--icon", nullptr},
        {"--width", &width},       {"--height", &height}, {"--shortcut", nullptr},
        {"--user-agent", nullptr}, {"--out", nullptr},    {"--uninstall", &uninstall}};
    // Each switch holds the flag it sets and the value to set, so of --tray and --no-tray the
    // later one wins.
    const std::map<std::string, std::pair<bool*, bool>> switches{
        {"--tray", {&options.tray, true}},
        {"--no-tray", {&options.tray, false}},
        {"--always-on-top", {&options.always_on_top, true}},
        {"--no-always-on-top", {&options.always_on_top, false}},
        {"--install", {&options.install, true}},
        {"--start-at-login", {&options.start_at_login, true}},
        {"--list", {&list, true}},
        {"--purge", {&options.purge, true}}};

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (auto found = switches.find(argument); found != switches.end()) {
            *found->second.first = found->second.second;
            continue;
        }
        if (valued.contains(argument)) {
            // The next argument is taken whatever it looks like: "--name --tray" names the
            // application "--tray".
            if (i + 1 >= arguments.size()) return fail(argument + " needs a value");
            const std::string& value = arguments[++i];
            if (argument == "--icon") {
                options.icon_file = value;
            } else if (argument == "--shortcut") {
                options.shortcut = value;
            } else if (argument == "--user-agent") {
                user_agent = value;
            } else if (argument == "--out") {
                options.out = value;
                options.out_given = true;
            } else {
                *valued.at(argument) = value;
            }
            continue;
        }
        // Only two dashes mark an option; "-x" is taken as the URL and judged by parse_url.
        if (argument.starts_with("--")) return fail("unknown option " + argument);
        if (url_text) return fail("one URL only; \"" + argument + "\" is a second one");
        url_text = argument;
    }

    // Listing and uninstalling take nothing else: an option that would be ignored is refused.
    if (list) {
        if (arguments.size() != 1) return fail("--list takes no other argument");
        options.action = PackOptions::Action::List;
        return options;
    }
    if (uninstall) {
        // The counts include the option names: --uninstall ID is two arguments, --purge a third. A
        // repeated option raises the count and is refused as well.
        if (arguments.size() != (options.purge ? 3u : 2u))
            return fail("--uninstall takes an identifier and --purge, nothing else");
        if (uninstall->empty()) return fail("--uninstall needs an identifier");
        options.action = PackOptions::Action::Uninstall;
        options.uninstall_id = std::move(*uninstall);
        return options;
    }
    // Uninstalling has returned by now, so a purge flag here came without it.
    if (options.purge) return fail("--purge goes with --uninstall");
    if (options.start_at_login && !options.install)
        return fail("--start-at-login goes with --install");

    if (!url_text) return fail("no URL given");
    auto url = parse_url(*url_text);
    if (!url) return fail("\"" + *url_text + "\" is not a URL: " + url.error());
    if (url->scheme != "http" && url->scheme != "https") {
        return fail("\"" + *url_text + "\" is not a web address: the scheme must be http or https");
    }
    if (!url->username.empty() || !url->password.empty()) {
        return fail("\"" + *url_text +
                    "\" carries a user name or password, which every user of the packed "
                    "application would send");
    }
    options.url = std::move(*url);
    // Refers into options.url, so it must be taken after the move above.
    const std::string& host = *options.url.host;

    if (width.has_value() != height.has_value()) return fail("--width and --height go together");
    if (width) {
        auto w = parse_size("--width", *width);
        if (!w) return fail(w.error());
        auto h = parse_size("--height", *height);
        if (!h) return fail(h.error());
        options.width = *w;
        options.height = *h;
    }

    // Empty means no shortcut, so an empty --shortcut is accepted unparsed. Otherwise the parse is
    // only a check, and the text is kept as given.
    if (!options.shortcut.empty()) {
        if (auto accelerator = parse_accelerator(options.shortcut); !accelerator) {
            return fail("--shortcut: " + accelerator.error());
        }
    }

    options.name = name ? *name : name_for_host(host);
    options.name_given = name.has_value();
    if (Status valid = check_name(options.name); !valid) return fail(valid.error());
    options.bundle_identifier = identifier ? *identifier : identifier_for_host(host);
    // A derived identifier can fail too, for instance when a long host makes it too long; the user
    // never typed it, so the message asks for --id instead.
    if (Status valid = check_bundle_identifier(options.bundle_identifier); !valid) {
        if (!identifier) return fail("cannot derive an identifier from the host; give --id");
        return fail(valid.error());
    }
    if (Status valid = check_user_agent(user_agent); !valid) {
        return fail("--user-agent cannot be sent as a User-Agent header: " + valid.error());
    }
    options.user_agent = std::move(user_agent);
    // The default is ".", so this catches only an --out given as empty text.
    if (options.out.empty()) return fail("--out must not be empty");
    return options;
}

}  // namespace halvik::pack
