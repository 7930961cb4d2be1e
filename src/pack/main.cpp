// halvik-pack: a desktop application for any site in one command. The new application is a copy
// of the Halvik program installed beside this one, with its own documents, identity and icon in a
// trailer, written as a .deb and as a folder, or installed for the user who runs it. No compiler
// runs; the network is used only to ask the site its name, category and icon.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "pack/desktop_categories.h"
#include "pack/domain_name.h"
#include "pack/icon_fetch.h"
#include "pack/icon_image.h"
#include "pack/pack_options.h"
#include "pack/package_writer.h"
#include "pack/packed_texts.h"
#include "pack/run_program.h"
#include "pack/site_fetch.h"
#include "pack/site_names.h"
#include "pack/user_install.h"
#include "util/files/packed_app.h"
#include "util/files/user_dirs.h"

// The embedding step names it after the embedded file.
// NOLINTBEGIN(readability-identifier-naming)
namespace halvik::embedded {
// The libraries Halvik's program needs, as dpkg-shlibdeps found them when it was built.
extern const std::string_view pack_depends;
}  // namespace halvik::embedded
// NOLINTEND(readability-identifier-naming)

namespace {

namespace fs = std::filesystem;
using namespace halvik;
using namespace halvik::pack;

constexpr int kBadInput = 2;
constexpr int kFailed = 1;

int refuse(const std::string& message, int status) {
    std::fprintf(stderr, "halvik-pack: %s\n", message.c_str());
    return status;
}

std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    return std::string(text);
}

Result<std::string> read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return fail("cannot read " + path);
    std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) return fail("cannot read " + path);
    return bytes;
}

// The site's page and manifest, asked for once; none when neither the name nor the icon is
// wanted from it.
struct Site {
    std::optional<SiteFetch> fetch;
    SiteTexts texts;
};

Site read_site_once(const PackOptions& options) {
    Site site;
    if (options.icon_file && options.name_given) return site;
    site.fetch.emplace(options.url, options.user_agent);
    site.texts = read_site(options.url, *site.fetch);
    return site;
}

// The name the user gave, else the site's own, else the domain's; and the desktop categories of
// the site's manifest.
void name_from_site(PackOptions& options, const Site& site) {
    const std::string& host = *options.url.host;
    ChosenName chosen{options.name, NameSource::Option};
    std::string note;
    ManifestFacts manifest;
    if (site.fetch && site.texts.unreachable.empty() && site.texts.manifest)
        manifest = facts_of_manifest(*site.texts.manifest);
    if (!options.name_given) {
        const ChosenName fallback{name_for_host(host),
                                  is_ip_address(host) ? NameSource::Address : NameSource::Domain};
        if (!site.texts.unreachable.empty()) {
            chosen = fallback;
            note = "; the site could not be asked";
        } else {
            chosen = choose_site_name(manifest, names_of_page(site.texts.page), domain_label(host),
                                      fallback);
        }
        // A site's name is cleaned to pass; should one not, the domain's does.
        if (!check_name(chosen.name)) chosen = fallback;
        options.name = chosen.name;
    }
    options.categories = desktop_categories(manifest.categories);
    std::printf("name: %s (from %s%s)\n", options.name.c_str(),
                std::string(describe(chosen.source)).c_str(), note.c_str());
}

// The icon the user gave, the site's own, or a letter.
Result<IconSet> make_icons(const PackOptions& options, const Site& site) {
    if (options.icon_file) {
        auto bytes = read_file(*options.icon_file);
        if (!bytes) return fail("--icon: " + bytes.error());
        auto icons = icons_from_image(*bytes);
        if (!icons) return fail("--icon " + *options.icon_file + ": " + icons.error());
        return icons;
    }
    const SiteIcon found = find_site_icon(site.texts, *site.fetch, is_usable_image);
    std::string why;
    switch (found.outcome) {
        case SiteIcon::Outcome::Found:
            if (auto icons = icons_from_image(found.bytes)) {
                std::printf("icon: %s\n", found.url.c_str());
                return icons;
            } else {
                why = "no icon found: " + found.url + " could not be read: " + icons.error();
            }
            break;
        case SiteIcon::Outcome::Unreachable:
            why = "cannot reach " + found.url + ": " + found.reason +
                  "; only the name and the icon need the network";
            break;
        case SiteIcon::Outcome::NoneFound:
            why = "no icon found: " + found.url + " answered, but " + found.reason;
            break;
        case SiteIcon::Outcome::OutOfTime:
            why = "no icon found within " + std::to_string(kSiteSearchTime.count()) +
                  " s: " + found.url + " answered, but its icons did not arrive in time (" +
                  found.reason + ")";
            break;
    }
    std::fprintf(stderr, "halvik-pack: %s; the application gets a letter icon\n", why.c_str());
    return letter_icons(options.name, *options.url.host);
}

int list_installed() {
    auto folders = user_folders(process_getenv);
    if (!folders) return refuse(folders.error(), kFailed);
    const std::vector<InstalledApp> apps = installed_apps(*folders);
    if (apps.empty()) {
        std::printf("no applications are installed for this user (in %s)\n",
                    (folders->data_home / kInstalledAppsFolder).c_str());
        return 0;
    }
    std::size_t width = 0;
    for (const InstalledApp& app : apps) width = std::max(width, app.folder.size());
    for (const InstalledApp& app : apps) {
        if (!app.record) {
            std::printf("%-*s  (%s)\n", static_cast<int>(width), app.folder.c_str(),
                        app.problem.c_str());
            continue;
        }
        std::printf("%-*s  %s  %s%s\n", static_cast<int>(width), app.folder.c_str(),
                    app.record->name.c_str(), app.record->url.c_str(),
                    app.record->start_at_login ? "  (starts at login)" : "");
    }
    return 0;
}

int uninstall(const PackOptions& options) {
    auto folders = user_folders(process_getenv);
    if (!folders) return refuse(folders.error(), kFailed);
    auto done = uninstall_for_user(*folders, options.uninstall_id, options.purge);
    if (!done) return refuse(done.error(), kBadInput);
    std::printf("removed %s (%s)\n", done->record.name.c_str(),
                done->record.bundle_identifier.c_str());
    if (done->data.empty()) return 0;
    if (!done->purged) {
        std::printf("its data is kept in:\n");
        for (const fs::path& folder : done->data) std::printf("  %s\n", folder.c_str());
        std::printf(
            "(delete those folders to remove it; --uninstall with --purge removes it "
            "too)\n");
        return 0;
    }
    std::printf("removed its data:\n");
    for (const fs::path& folder : done->data) {
        if (std::find(done->kept.begin(), done->kept.end(), folder) == done->kept.end())
            std::printf("  %s\n", folder.c_str());
    }
    for (const fs::path& folder : done->kept)
        std::printf("left %s: other files are in it\n", folder.c_str());
    return 0;
}

int pack(PackOptions& options) {
    // The documents are checked before the network is asked anything, and again once the
    // site's name is in them.
    if (auto documents = packed_json(options); !documents)
        return refuse(documents.error(), kBadInput);

    // The program to copy is the Halvik installed beside this packer.
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return refuse("cannot find its own file: " + error.message(), kFailed);
    const fs::path program = self.parent_path() / "halvik";
    auto packed = read_packed_file(program.string());
    if (!packed) return refuse("cannot read " + program.string() + ": " + packed.error(), kFailed);
    // Its HTTP client: beside it in the build tree, in lib/halvik once installed.
    fs::path fetch_module = self.parent_path() / "libhalvik-fetch.so";
    if (!fs::exists(fetch_module, error))
        fetch_module = self.parent_path() / ".." / "lib" / "halvik" / "libhalvik-fetch.so";
    if (!fs::exists(fetch_module, error))
        return refuse("cannot find " + fetch_module.string(), kFailed);

    // Where it goes is checked before the network is asked anything too. Installed for the
    // user, the package and folder are written only when --out asks for them.
    std::optional<UserFolders> folders;
    if (options.install) {
        auto found = user_folders(process_getenv);
        if (!found) return refuse(found.error(), kFailed);
        folders = std::move(*found);
    }
    std::optional<Staging> staging;
    if (!options.install || options.out_given) {
        auto made = Staging::create(options.out);
        if (!made) return refuse(made.error(), kBadInput);
        staging.emplace(std::move(*made));
    }

    const Site site = read_site_once(options);
    name_from_site(options, site);
    auto documents = packed_json(options);
    if (!documents) return refuse(documents.error(), kBadInput);
    auto icons = make_icons(options, site);
    if (!icons) return refuse(icons.error(), kBadInput);

    PackInput input{options,
                    packed_names(options, HALVIK_VERSION, today()),
                    std::move(*documents),
                    std::move(*icons),
                    program,
                    packed->program_size,
                    fetch_module,
                    HALVIK_DEB_ARCHITECTURE,
                    trimmed(embedded::pack_depends)};
    // The identifier the desktop knows it by: the one its desktop entry and metainfo are named
    // with.
    std::printf("%s (%s)\n", options.name.c_str(), input.names.desktop_id.c_str());

    if (folders) {
        auto installed = install_for_user(input, *folders);
        if (!installed) return refuse(installed.error(), kBadInput);
        const InstalledPaths& paths = installed->paths;
        std::printf(
            "  installed for this user%s: %s\n",
            installed->replaced ? " (replacing the earlier installation; its data stays)" : "",
            paths.app_dir.c_str());
        std::printf("  desktop entry: %s\n", paths.desktop_entry.c_str());
        if (options.start_at_login) std::printf("  starts at login: %s\n", paths.autostart.c_str());
        std::printf("  uninstall: halvik-pack --uninstall %s\n", options.bundle_identifier.c_str());
    }
    if (staging) {
        auto output = write_package(input, *staging);
        if (!output) return refuse(output.error(), kFailed);
        std::printf("  package: %s\n  folder:  %s\n", output->deb.c_str(), output->folder.c_str());
        if (!folders) {
            std::printf(
                "  install: %s\n  (or add --install to install it for this user alone, "
                "without root)\n",
                install_command(fs::absolute(output->deb).string(), ::geteuid() == 0,
                                has_program("sudo"))
                    .c_str());
        }
    }
    return 0;
}

int run(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::fputs(kPackUsage, stdout);
        return 0;
    }
    auto options = parse_pack_options(arguments);
    if (!options) {
        std::fprintf(stderr, "halvik-pack: %s\n%s", options.error().c_str(), kPackUsage);
        return kBadInput;
    }
    switch (options->action) {
        case PackOptions::Action::List:
            return list_installed();
        case PackOptions::Action::Uninstall:
            return uninstall(*options);
        case PackOptions::Action::Pack:
            break;
    }
    return pack(*options);
}

}  // namespace

int main(int argc, char** argv) {
    return run(argc, argv);
}
