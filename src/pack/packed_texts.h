// The texts a packed application is made of: its two documents (read back with the application's
// own readers before they are written), its desktop entry, AppStream metainfo and Debian control
// file.
#pragma once

#include <cstdint>
#include <string>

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

std::string desktop_entry(const PackOptions& options, const PackedNames& names);
std::string metainfo(const PackOptions& options, const PackedNames& names);
// `depends`: the libraries the program needs, as dpkg-shlibdeps found them for Halvik's build.
std::string control_file(const PackOptions& options, const PackedNames& names,
                         const std::string& architecture, const std::string& depends,
                         std::uint64_t installed_kib);

// The command that installs the package at `deb` (an absolute path), as the user can type it:
// plain for root, through sudo where there is one, and said to need root where there is not.
std::string install_command(const std::string& deb, bool is_root, bool has_sudo);

}  // namespace halvik::pack
