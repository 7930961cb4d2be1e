// Installing a packed application for the user who runs the packer, without root: the program
// in that user's data folder, the desktop entry, metainfo and icons where desktops look for the
// user's own (pack/user_folders.h), and a record of every file placed, so an uninstall removes
// exactly those. Installing again replaces the earlier installation in one step that a failure
// undoes; the application's own data is never touched but by an uninstall that is told to purge.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pack/install_record.h"
#include "pack/package_writer.h"
#include "pack/user_folders.h"
#include "util/result.h"

namespace halvik::pack {

struct UserInstallation {
    InstalledPaths paths;
    bool replaced = false;  // an earlier installation of the same identifier was there
};

// Installs `input` for the user; with `start_at_login`, an autostart entry too. Refused, with
// nothing written, when a desktop entry of the same identifier is installed for every user (the
// .deb), when another application installed for the user has the same desktop id, or when a
// folder cannot be written.
Result<UserInstallation> install_for_user(const PackInput& input, const UserFolders& folders);

struct InstalledApp {
    std::string folder;                   // its folder's name in halvik-apps: the identifier
    std::optional<InstallRecord> record;  // nullopt when its record cannot be read
    std::string problem;                  // why not
};

// The applications installed for the user, by identifier.
std::vector<InstalledApp> installed_apps(const UserFolders& folders);

struct Uninstalled {
    InstallRecord record;
    std::vector<std::filesystem::path> data;  // the application's data folders that exist
    bool purged = false;                      // and were removed, but for `kept`
    // Data folders a purge left: the one named by the product name when other files are in it
    // (another program of the same name may keep its own there).
    std::vector<std::filesystem::path> kept;
};

// Removes the application `id` (its identifier or desktop id) installed for the user: the files
// its record lists, then its folder. Its data stays unless `purge`.
Result<Uninstalled> uninstall_for_user(const UserFolders& folders, const std::string& id,
                                       bool purge);

}  // namespace halvik::pack
