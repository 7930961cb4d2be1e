// Where an application installed for one user lives, by the XDG base-directory rules: its program
// in that user's data folder, its desktop entry, metainfo and icons where desktops look for the
// user's own, its autostart entry in the configuration folder; and where the application keeps
// its own data, which is the user's and outlives an uninstall.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "util/files/user_dirs.h"
#include "util/result.h"

namespace halvik::pack {

struct UserFolders {
    std::filesystem::path data_home;    // $XDG_DATA_HOME, else ~/.local/share
    std::filesystem::path config_home;  // $XDG_CONFIG_HOME, else ~/.config
    std::filesystem::path cache_home;   // $XDG_CACHE_HOME, else ~/.cache
    // Where desktop entries for every user are: $XDG_DATA_DIRS, else /usr/local/share and
    // /usr/share.
    std::vector<std::filesystem::path> data_dirs;
};

// Relative values are ignored, as the rules say. Fails only when there is no home directory.
Result<UserFolders> user_folders(const GetEnv& getenv);

// Every application installed for the user has a folder of its own in here.
inline constexpr const char* kInstalledAppsFolder = "halvik-apps";
inline constexpr const char* kInstallRecordName = "installed.json";

struct InstalledPaths {
    std::filesystem::path apps;           // data_home/halvik-apps
    std::filesystem::path app_dir;        // apps/<bundle id>: the program, its module, the record
    std::filesystem::path program;        // app_dir/bin/<package>
    std::filesystem::path record;         // app_dir/installed.json
    std::filesystem::path desktop_entry;  // data_home/applications/<desktop id>.desktop
    std::filesystem::path metainfo;       // data_home/metainfo/<desktop id>.metainfo.xml
    std::filesystem::path icons;          // data_home/icons/hicolor
    std::filesystem::path autostart;      // config_home/autostart/<desktop id>.desktop

    // icons/<size>x<size>/apps/<bundle id>.png
    std::filesystem::path icon(int size) const;
    std::string bundle_identifier;
};

InstalledPaths installed_paths(const UserFolders& folders, const std::string& bundle_identifier,
                               const std::string& desktop_id, const std::string& package);

// The folders an application keeps its own data in, whether they exist or not: its web data
// (data_home/<bundle id>), cache (cache_home/<bundle id>) and window state
// (config_home/<bundle id>), and the data directory named by its product name
// (config_home/<name>).
std::vector<std::filesystem::path> data_folders(const UserFolders& folders,
                                                const std::string& bundle_identifier,
                                                const std::string& name);

// Whether `path` is a file an installation of the application `bundle_identifier` (desktop id
// `desktop_id`) may have placed: the desktop entry, metainfo, an icon or the autostart entry of
// that application, in the user's folders. An uninstall removes nothing else.
bool is_installed_file(const UserFolders& folders, const std::filesystem::path& path,
                       const std::string& bundle_identifier, const std::string& desktop_id);

}  // namespace halvik::pack
