// The texts a packed application is made of: its two documents (read back with the application's
// own readers before they are written), its desktop entry, AppStream metainfo and Debian control
// file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/pack_options.h"
#include "util/result.h"

namespace halvik::pack {

// What the packed application is called where, all derived once from the options.
struct PackedNames {
    std::string package;     // Debian package and executable: "excalidraw"
    std::string desktop_id;  // desktop entry, AppStream id and bus name: "com.excalidraw"
    std::string version;     // the version of the Halvik that packs it
    std::string date;        // of packing, YYYY-MM-DD: the AppStream release
};

PackedNames packed_names(const PackOptions& options, std::string version, std::string date);

// The application document and the shell settings, or the readers' failure.
struct PackedJson {
    std::string app_document;
    std::string shell_settings_document;
};
Result<PackedJson> packed_json(const PackOptions& options);

// The Exec value that runs `words` (the program first): each word quoted where the desktop entry
// format wants it ("/home/a b/app" as "\"/home/a b/app\""), "%" doubled, and the whole escaped
// as a string value. Failure text when a word holds a control character or is not UTF-8, which no
// desktop entry can carry.
Result<std::string> desktop_exec(const std::vector<std::string>& words);

// `exec`: the Exec value, as desktop_exec gives it (the package's name for a system install).
std::string desktop_entry(const PackOptions& options, const std::string& exec);
// The session's autostart entry: the same application, `exec` its Exec value (which marks the
// start as a login start, util/desktop/login_start.h).
std::string autostart_entry(const PackOptions& options, const std::string& exec);
std::string metainfo(const PackOptions& options, const PackedNames& names);
// `depends`: the libraries the program needs, as dpkg-shlibdeps found them for Halvik's build.
std::string control_file(const PackOptions& options, const PackedNames& names,
                         const std::string& architecture, const std::string& depends,
                         std::uint64_t installed_kib);

// The command that installs the package at `deb` (an absolute path), as the user can type it:
// plain for root, through sudo where there is one, and said to need root where there is not.
std::string install_command(const std::string& deb, bool is_root, bool has_sudo);

}  // namespace halvik::pack
