/*
 * Works out, from environment variables and fixed rules, the paths an installation for one user
 * takes up. user_folders reads the environment once, and the other functions derive paths from its
 * result without touching the disk. Installing and uninstalling both go through installed_paths,
 * so they agree on each place.
 */
#include "pack/user_folders.h"

#include <sstream>

namespace halvik::pack {

namespace fs = std::filesystem;

namespace {

// An unset, empty or relative value falls back to the home directory, which is looked up only
// then; with all three variables absolute no home is needed.
Result<fs::path> folder(const GetEnv& getenv, const char* variable, const char* under_home) {
    const char* value = getenv(variable);
    if (value != nullptr && value[0] == '/') return fs::path(value);
    auto home = find_home_dir(getenv);
    if (!home) return fail(home.error());
    return fs::path(*home) / under_home;
}

}  // namespace

Result<UserFolders> user_folders(const GetEnv& getenv) {
    UserFolders folders;
    auto data = folder(getenv, "XDG_DATA_HOME", ".local/share");
    if (!data) return fail(data.error());
    auto config = folder(getenv, "XDG_CONFIG_HOME", ".config");
    if (!config) return fail(config.error());
    auto cache = folder(getenv, "XDG_CACHE_HOME", ".cache");
    if (!cache) return fail(cache.error());
    folders.data_home = std::move(*data);
    folders.config_home = std::move(*config);
    folders.cache_home = std::move(*cache);
    const char* dirs = getenv("XDG_DATA_DIRS");
    std::istringstream list(dirs != nullptr ? dirs : "");
    for (std::string dir; std::getline(list, dir, ':');) {
        // "/a::b:/c" gives /a and /c. If nothing passes, the defaults below apply as though the
        // variable were unset.
        if (dir.starts_with('/')) folders.data_dirs.emplace_back(dir);
    }
    if (folders.data_dirs.empty()) folders.data_dirs = {"/usr/local/share", "/usr/share"};
    return folders;
}

fs::path InstalledPaths::icon(int size) const {
    const std::string edge = std::to_string(size);
    return icons / (edge + "x" + edge) / "apps" / (bundle_identifier + ".png");
}

InstalledPaths installed_paths(const UserFolders& folders, const std::string& bundle_identifier,
                               const std::string& desktop_id, const std::string& package) {
    InstalledPaths paths;
    paths.bundle_identifier = bundle_identifier;
    paths.apps = folders.data_home / kInstalledAppsFolder;
    paths.app_dir = paths.apps / bundle_identifier;
    paths.program = paths.app_dir / "bin" / package;
    paths.record = paths.app_dir / kInstallRecordName;
    paths.desktop_entry = folders.data_home / "applications" / (desktop_id + ".desktop");
    paths.metainfo = folders.data_home / "metainfo" / (desktop_id + ".metainfo.xml");
    paths.icons = folders.data_home / "icons" / "hicolor";
    paths.autostart = folders.config_home / "autostart" / (desktop_id + ".desktop");
    return paths;
}

// The folder named by `name` must stay last: uninstall_for_user takes data.back() as the one that
// other programs may share.
std::vector<fs::path> data_folders(const UserFolders& folders, const std::string& bundle_identifier,
                                   const std::string& name) {
    return {folders.data_home / bundle_identifier, folders.cache_home / bundle_identifier,
            folders.config_home / bundle_identifier, folders.config_home / name};
}

bool is_installed_file(const UserFolders& folders, const fs::path& path,
                       const std::string& bundle_identifier, const std::string& desktop_id) {
    const fs::path file = path.lexically_normal();
    // A path holding ".." or a doubled slash differs from its normal form and is refused, so the
    // comparisons below see plain paths. Symbolic links are not resolved.
    if (file != path || !file.is_absolute()) return false;
    // The package only shapes `program`, which is not compared here, so any text will do.
    const InstalledPaths paths = installed_paths(folders, bundle_identifier, desktop_id, "-");
    if (file == paths.desktop_entry || file == paths.metainfo || file == paths.autostart)
        return true;
    // icons/hicolor/<size>/apps/<bundle id>.png
    const fs::path size = file.parent_path().parent_path();
    // Any folder name directly under hicolor passes as the size, so icons of sizes no longer made
    // are still recognised.
    return file.filename() == bundle_identifier + ".png" &&
           file.parent_path().filename() == "apps" && size.parent_path() == paths.icons &&
           !size.filename().empty();
}

}  // namespace halvik::pack
