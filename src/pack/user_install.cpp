#include "pack/user_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "pack/packed_texts.h"
#include "pack/run_program.h"
#include "util/desktop/login_start.h"
#include "util/files/file_descriptor.h"
#include "util/files/regular_file.h"

namespace halvik::pack {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLargestRecord = std::size_t{1024} * 1024;

std::string system_error(int error) {
    return std::strerror(error);
}

// Files and folders put in place together. Each new one is first written beside its target
// under a hidden name, and targets are then replaced by renames in the same folder, so every
// file is whole, old or new, at each moment. Until commit() a failure, or the end of the object,
// puts back what was replaced; what is left of the hidden names goes with the object.
class FileSwap {
  public:
    FileSwap() = default;
    FileSwap(const FileSwap&) = delete;
    FileSwap& operator=(const FileSwap&) = delete;
    ~FileSwap() {
        if (!committed_) undo();
        std::error_code ignored;
        for (const Entry& entry : entries_) {
            if (!entry.staged.empty()) fs::remove_all(entry.staged, ignored);
            if (!entry.previous.empty()) fs::remove_all(entry.previous, ignored);
        }
    }

    // `bytes` will replace the file `target`; its folder exists.
    Status stage_file(const fs::path& target, std::string_view bytes) {
        std::string pattern =
            (target.parent_path() / ("." + target.filename().string() + ".new-XXXXXX")).string();
        FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
        if (fd.get() < 0) {
            return fail("cannot write into " + target.parent_path().string() + ": " +
                        system_error(errno));
        }
        entries_.push_back({target, pattern, {}, false, false});
        while (!bytes.empty()) {
            const ssize_t wrote = ::write(fd.get(), bytes.data(), bytes.size());
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote < 0) return fail("cannot write " + pattern + ": " + system_error(errno));
            bytes.remove_prefix(static_cast<std::size_t>(wrote));
        }
        if (::fchmod(fd.get(), 0644) != 0 || !fd.close())
            return fail("cannot write " + pattern + ": " + system_error(errno));
        return {};
    }

    // The folder `built`, in the folder of `target`'s parent file system, will replace the
    // folder `target`.
    void stage_folder(const fs::path& target, const fs::path& built) {
        entries_.push_back({target, built, {}, true, false});
    }

    // Puts every staged entry in place, in the order staged; on a failure puts back what it
    // had replaced.
    Status apply() {
        for (Entry& entry : entries_) {
            if (Status placed = place(entry); !placed) {
                undo();
                return placed;
            }
        }
        return {};
    }

    // Keeps what was put in place; what it replaced goes with the object.
    void commit() { committed_ = true; }

  private:
    struct Entry {
        fs::path target;
        fs::path staged;    // empty once in place
        fs::path previous;  // what the target was, moved aside; empty when there was none
        bool folder = false;
        bool applied = false;
    };

    static Status place(Entry& entry) {
        std::error_code error;
        const std::string where = entry.target.string();
        if (fs::symlink_status(entry.target, error).type() != fs::file_type::not_found) {
            // A hidden name beside it that nothing else takes, for the rename to replace.
            std::string pattern = (entry.target.parent_path() /
                                   ("." + entry.target.filename().string() + ".old-XXXXXX"))
                                      .string();
            if (entry.folder) {
                if (::mkdtemp(pattern.data()) == nullptr)
                    return fail("cannot replace " + where + ": " + system_error(errno));
            } else {
                FileDescriptor placeholder(::mkostemp(pattern.data(), O_CLOEXEC));
                if (placeholder.get() < 0)
                    return fail("cannot replace " + where + ": " + system_error(errno));
            }
            entry.previous = pattern;
            fs::rename(entry.target, entry.previous, error);
            if (error) {
                std::error_code ignored;
                fs::remove(entry.previous, ignored);
                entry.previous.clear();
                return fail("cannot replace " + where + ": " + error.message());
            }
        }
        fs::rename(entry.staged, entry.target, error);
        if (error) {
            std::error_code ignored;
            if (!entry.previous.empty()) fs::rename(entry.previous, entry.target, ignored);
            if (!ignored) entry.previous.clear();
            return fail("cannot write " + where + ": " + error.message());
        }
        entry.staged.clear();
        entry.applied = true;
        return {};
    }

    void undo() {
        for (std::size_t i = entries_.size(); i-- > 0;) {
            Entry& entry = entries_[i];
            if (!entry.applied) continue;
            std::error_code ignored;
            if (entry.folder || entry.previous.empty()) fs::remove_all(entry.target, ignored);
            if (!entry.previous.empty()) {
                fs::rename(entry.previous, entry.target, ignored);
                if (!ignored) entry.previous.clear();
            }
            entry.applied = false;
        }
    }

    std::vector<Entry> entries_;
    bool committed_ = false;
};

// Whether files can be made in `folder`, or in the nearest folder above it that exists (where
// the missing ones would be made).
Status check_writable(const fs::path& folder) {
    fs::path existing = folder;
    std::error_code error;
    while (fs::symlink_status(existing, error).type() == fs::file_type::not_found &&
           existing.has_relative_path()) {
        existing = existing.parent_path();
    }
    if (!fs::is_directory(existing, error)) return fail(existing.string() + " is not a folder");
    if (::access(existing.c_str(), W_OK | X_OK) != 0)
        return fail("cannot write into " + existing.string() + ": " + system_error(errno));
    return {};
}

// A desktop entry of the same id for every user (a .deb of the same application, or a copy of
// the folder installed by hand) would stand beside the user's, and the two would share one bus
// name: one would only ever hand over to the other.
Status check_not_for_every_user(const UserFolders& folders, const std::string& desktop_id) {
    for (const fs::path& dir : folders.data_dirs) {
        const fs::path entry = dir / "applications" / (desktop_id + ".desktop");
        std::error_code error;
        if (!fs::exists(entry, error)) continue;
        std::string owner;
        if (has_program("dpkg-query")) {
            if (auto found = run_program({"dpkg-query", "-S", entry.string()});
                found && found->succeeded) {
                // "package: /path", or "package:arch: /path"
                owner = found->output.substr(0, found->output.find(": "));
            }
        }
        std::string why = desktop_id + " is installed for every user";
        if (!owner.empty()) {
            why += " from the Debian package ";
            why += owner;
            why += " (" + entry.string() + "); remove that first (as root: apt remove ";
            why += owner;
            why += "), or give this installation another --id";
        } else {
            why += ": " + entry.string();
            why += " is there; remove that installation first, or give this one another --id";
        }
        return fail(why);
    }
    return {};
}

// Desktops watch the folders of desktop entries and icons; the caches beside them are brought
// up to date where there are some. An icon cache is refreshed only where one exists: a cache
// made where there was none would hide the icons that later programs add without one.
void refresh_desktop_caches(const UserFolders& folders) {
    const fs::path applications = folders.data_home / "applications";
    std::error_code error;
    if (fs::is_directory(applications, error) && has_program("update-desktop-database"))
        (void)run_program({"update-desktop-database", "-q", applications.string()});
    const fs::path icons = folders.data_home / "icons" / "hicolor";
    if (fs::exists(icons / "icon-theme.cache", error) && has_program("gtk-update-icon-cache"))
        (void)run_program({"gtk-update-icon-cache", "-q", "-t", "-f", icons.string()});
}

// Removes the folders above `file` that are left empty, up to the user's data and configuration
// folders themselves: an uninstall leaves no trace of icon sizes and entry folders it made.
void remove_empty_folders_above(const UserFolders& folders, const fs::path& file) {
    std::error_code error;
    for (fs::path folder = file.parent_path();
         folder != folders.data_home && folder != folders.config_home && folder.has_relative_path();
         folder = folder.parent_path()) {
        if (!fs::is_empty(folder, error) || error || !fs::remove(folder, error)) return;
    }
}

}  // namespace

std::vector<InstalledApp> installed_apps(const UserFolders& folders) {
    std::vector<InstalledApp> apps;
    const fs::path dir = folders.data_home / kInstalledAppsFolder;
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with('.') || !it->is_directory(error)) continue;
        InstalledApp app{name, std::nullopt, {}};
        auto text = read_regular_file((it->path() / kInstallRecordName).string(), kLargestRecord);
        if (!text) {
            app.problem = "its record cannot be read: " + text.error();
        } else if (auto record = decode_install_record(*text); !record) {
            app.problem = "its record cannot be read: " + record.error();
        } else if (record->bundle_identifier != name) {
            app.problem = "its record is of another application, " + record->bundle_identifier;
        } else {
            app.record = std::move(*record);
        }
        apps.push_back(std::move(app));
    }
    std::sort(apps.begin(), apps.end(),
              [](const InstalledApp& a, const InstalledApp& b) { return a.folder < b.folder; });
    return apps;
}

Result<UserInstallation> install_for_user(const PackInput& input, const UserFolders& folders) {
    const PackOptions& options = input.options;
    const PackedNames& names = input.names;
    const std::string& id = options.bundle_identifier;
    UserInstallation installation{installed_paths(folders, id, names.desktop_id, names.package),
                                  false};
    const InstalledPaths& paths = installation.paths;

    const auto exec = desktop_exec({paths.program.string()});
    const auto login_exec =
        desktop_exec({"env", std::string(kStartedAtLoginVariable) + "=1", paths.program.string()});
    if (!exec || !login_exec) {
        return fail("cannot install into " + paths.app_dir.string() + ": its path " +
                    (exec ? login_exec.error() : exec.error()) +
                    ", and a desktop entry could not start the program there");
    }
    if (Status alone = check_not_for_every_user(folders, names.desktop_id); !alone)
        return fail(alone.error());
    std::optional<InstallRecord> earlier;
    for (InstalledApp& app : installed_apps(folders)) {
        if (app.folder == id) {
            earlier = std::move(app.record);
            installation.replaced = true;
        } else if (app.record && app.record->desktop_id == names.desktop_id) {
            return fail("the application " + app.folder +
                        ", installed for this user, has the same desktop id " + names.desktop_id +
                        "; uninstall it first (halvik-pack --uninstall " + app.folder +
                        "), or give this one another --id");
        }
    }

    // Every folder written into is checked before anything is made.
    std::vector<fs::path> targets{paths.desktop_entry, paths.metainfo};
    for (const auto& [size, png] : input.icons) targets.push_back(paths.icon(size));
    if (options.start_at_login) targets.push_back(paths.autostart);
    std::vector<fs::path> writes_into{paths.apps};
    for (const fs::path& target : targets) writes_into.push_back(target.parent_path());
    for (const fs::path& folder : writes_into) {
        if (Status writable = check_writable(folder); !writable) return fail(writable.error());
    }
    for (const fs::path& folder : writes_into) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) return fail("cannot create " + folder.string() + ": " + error.message());
    }

    auto staging = Staging::create(paths.apps, "");
    if (!staging) return fail(staging.error());
    const fs::path built = staging->path() / "app";
    if (Status wrote = write_program_tree(input, built); !wrote) return fail(wrote.error());
    InstallRecord record{id,
                         names.desktop_id,
                         options.name,
                         options.url.href(),
                         names.package,
                         options.start_at_login,
                         {}};
    for (const fs::path& target : targets) record.files.push_back(target.string());
    if (Status wrote = write_new_file(built / kInstallRecordName, encode_install_record(record));
        !wrote) {
        return fail(wrote.error());
    }

    // The program first and the desktop entry last: the menu never offers what is not there.
    FileSwap swap;
    swap.stage_folder(paths.app_dir, built);
    for (const auto& [size, png] : input.icons) {
        if (Status staged = swap.stage_file(paths.icon(size), png); !staged)
            return fail(staged.error());
    }
    if (Status staged = swap.stage_file(paths.metainfo, metainfo(options, names)); !staged)
        return fail(staged.error());
    if (options.start_at_login) {
        if (Status staged = swap.stage_file(paths.autostart, autostart_entry(options, *login_exec));
            !staged) {
            return fail(staged.error());
        }
    }
    if (Status staged = swap.stage_file(paths.desktop_entry, desktop_entry(options, *exec));
        !staged) {
        return fail(staged.error());
    }
    if (Status applied = swap.apply(); !applied) return fail(applied.error());
    swap.commit();

    // What the earlier installation had and this one has not: an autostart entry no longer asked
    // for.
    if (earlier) {
        for (const std::string& file : earlier->files) {
            const bool kept =
                std::find(record.files.begin(), record.files.end(), file) != record.files.end();
            std::error_code ignored;
            if (!kept && is_installed_file(folders, file, id, earlier->desktop_id))
                fs::remove(file, ignored);
        }
    }
    refresh_desktop_caches(folders);
    return installation;
}

Result<Uninstalled> uninstall_for_user(const UserFolders& folders, const std::string& id,
                                       bool purge) {
    std::optional<InstalledApp> found;
    for (InstalledApp& app : installed_apps(folders)) {
        if (app.folder == id || (app.record && app.record->desktop_id == id)) {
            found = std::move(app);
            break;
        }
    }
    const fs::path apps = folders.data_home / kInstalledAppsFolder;
    if (!found) {
        return fail("no application \"" + id + "\" is installed for this user in " + apps.string() +
                    " (halvik-pack --list shows those that are)");
    }
    if (!found->record) {
        return fail("the installation of " + found->folder + " cannot be removed: " +
                    found->problem + " (" + (apps / found->folder).string() + ")");
    }
    Uninstalled done{std::move(*found->record), {}, purge, {}};
    const InstallRecord& record = done.record;

    // The entry goes first, so the menu no longer offers what is being removed.
    std::vector<std::string> files = record.files;
    std::stable_partition(files.begin(), files.end(), [](const std::string& file) {
        return fs::path(file).extension() == ".desktop";
    });
    std::string failures;
    for (const std::string& file : files) {
        if (!is_installed_file(folders, file, record.bundle_identifier, record.desktop_id))
            continue;
        std::error_code error;
        fs::remove(file, error);
        if (error) failures += (failures.empty() ? "" : "; ") + file + ": " + error.message();
        remove_empty_folders_above(folders, file);
    }
    if (!failures.empty()) return fail("cannot remove " + failures);
    std::error_code error;
    fs::remove_all(apps / found->folder, error);
    if (error) {
        return fail("cannot remove " + (apps / found->folder).string() + ": " + error.message());
    }
    remove_empty_folders_above(folders, apps / found->folder);
    refresh_desktop_caches(folders);

    std::vector<fs::path> data = data_folders(folders, record.bundle_identifier, record.name);
    const fs::path named = data.back();
    data.erase(std::unique(data.begin(), data.end()), data.end());
    for (const fs::path& folder : data) {
        if (fs::exists(folder, error)) done.data.push_back(folder);
    }
    if (!purge) return done;
    for (const fs::path& folder : done.data) {
        if (folder == named && named != folders.config_home / record.bundle_identifier) {
            // Named by the product name, it may be another program's of that name too: only
            // an empty one goes.
            if (!fs::is_empty(folder, error) || !fs::remove(folder, error))
                done.kept.push_back(folder);
            continue;
        }
        fs::remove_all(folder, error);
        if (error) return fail("cannot remove " + folder.string() + ": " + error.message());
    }
    return done;
}

}  // namespace halvik::pack
