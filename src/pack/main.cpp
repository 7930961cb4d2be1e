// halvik-pack: a desktop application for any site in one command. The new application is a copy
// of the Halvik program installed beside this one, with its own documents, identity and icon in a
// trailer, written as a .deb and as a folder. No compiler runs; the network is used only to look
// for the site's icon.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "pack/icon_fetch.h"
#include "pack/icon_image.h"
#include "pack/pack_options.h"
#include "pack/package_writer.h"
#include "pack/packed_texts.h"
#include "util/packed_app.h"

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

// Whether `name` is an executable file in a folder of PATH.
bool has_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::istringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (folder.empty()) continue;
        const fs::path candidate = fs::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
    }
    return false;
}

Result<std::string> read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return fail("cannot read " + path);
    std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) return fail("cannot read " + path);
    return bytes;
}

// The icon the user gave, the site's own, or a letter.
Result<IconSet> make_icons(const PackOptions& options) {
    if (options.icon_file) {
        auto bytes = read_file(*options.icon_file);
        if (!bytes) return fail("--icon: " + bytes.error());
        auto icons = icons_from_image(*bytes);
        if (!icons) return fail("--icon " + *options.icon_file + ": " + icons.error());
        return icons;
    }
    const SiteIcon found = find_site_icon(options.url, options.user_agent, is_usable_image);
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
                  "; only the icon needs the network";
            break;
        case SiteIcon::Outcome::NoneFound:
            why = "no icon found: " + found.url + " answered, but " + found.reason;
            break;
        case SiteIcon::Outcome::OutOfTime:
            why = "no icon found within " + std::to_string(kIconSearchTime.count()) +
                  " s: " + found.url + " answered, but its icons did not arrive in time (" +
                  found.reason + ")";
            break;
    }
    std::fprintf(stderr, "halvik-pack: %s; the application gets a letter icon\n", why.c_str());
    return letter_icons(options.name, *options.url.host);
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
    auto documents = packed_json(*options);
    if (!documents) return refuse(documents.error(), kBadInput);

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

    // --out is checked before the network is asked anything.
    auto staging = Staging::create(options->out);
    if (!staging) return refuse(staging.error(), kBadInput);

    auto icons = make_icons(*options);
    if (!icons) return refuse(icons.error(), kBadInput);

    PackInput input{*options,
                    packed_names(*options, HALVIK_VERSION, today()),
                    std::move(*documents),
                    std::move(*icons),
                    program,
                    packed->program_size,
                    fetch_module,
                    HALVIK_DEB_ARCHITECTURE,
                    trimmed(embedded::pack_depends)};
    auto output = write_package(input, *staging);
    if (!output) return refuse(output.error(), kFailed);

    // The identifier the desktop knows it by: the one its desktop entry and metainfo are named
    // with.
    std::printf(
        "%s (%s)\n  package: %s\n  folder:  %s\n  install: %s\n", options->name.c_str(),
        input.names.desktop_id.c_str(), output->deb.c_str(), output->folder.c_str(),
        install_command(fs::absolute(output->deb).string(), ::geteuid() == 0, has_program("sudo"))
            .c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return run(argc, argv);
}
