/*
 * Builds an application's folder and its Debian package from a PackInput, working inside a Staging
 * folder. write_package writes the tree once, hands a second copy of it under deb/usr to dpkg-deb,
 * and only then renames the package and the folder into the output folder. The steps report
 * through Status or Result, and the first failure ends the work; the Staging destructor clears
 * what is left. A Staging has to exist before write_package and outlive the call, while
 * write_program_tree and write_new_file work without one.
 */
#include "pack/package_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>
#include "pack/run_program.h"
#include "util/files/file_descriptor.h"

namespace halvik::pack {

namespace {

namespace fs = std::filesystem;

std::string system_error(int error) {
    return std::string(std::strerror(error));
}

Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        // A signal that arrives before anything is written is no failure; the same bytes are tried
        // again.
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return fail(system_error(errno));
        // write may take only part of what it is given. If it takes 4 of 10 bytes, those are cut
        // off the front and the next call gets the other 6.
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return {};
}

Status make_dirs(const fs::path& directory) {
    std::error_code error;
    // A folder that is already there is no error, so callers need not check first.
    fs::create_directories(directory, error);
    if (error) return fail("cannot create " + directory.string() + ": " + error.message());
    return {};
}

// Whatever the umask, installed folders are readable by everyone.
Status open_folders(const fs::path& root) {
    std::error_code error;
    // The walk below does not visit `root` itself, so its mode is set here.
    if (::chmod(root.c_str(), 0755) != 0) return fail("cannot set the mode of " + root.string());
    // A failed step turns the iterator into the end iterator, so the loop stops both on failure
    // and when done; `error` tells the two apart afterwards.
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_directory() && ::chmod(it->path().c_str(), 0755) != 0) {
            return fail("cannot set the mode of " + it->path().string());
        }
    }
    if (error) return fail("cannot list " + root.string() + ": " + error.message());
    return {};
}

}  // namespace

Status write_new_file(const fs::path& path, std::string_view bytes, unsigned mode) {
    if (Status made = make_dirs(path.parent_path()); !made) return made;
    // O_EXCL makes an existing file at `path` a failure, so nothing is overwritten.
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd.get() < 0) return fail("cannot create " + path.string() + ": " + system_error(errno));
    if (Status wrote = write_all(fd.get(), bytes); !wrote) {
        return fail("cannot write " + path.string() + ": " + wrote.error());
    }
    // The umask cuts the mode given to open: 0644 under umask 077 becomes 0600. fchmod sets the
    // full mode. close is checked as well, because some file systems report a failed write only
    // then.
    if (::fchmod(fd.get(), mode) != 0 || !fd.close()) {
        return fail("cannot write " + path.string() + ": " + system_error(errno));
    }
    return {};
}

namespace {

// The program's first `size` bytes, then the trailer with the new application's documents.
Status write_program(const PackInput& input, const fs::path& target) {
    if (Status made = make_dirs(target.parent_path()); !made) return made;
    FileDescriptor from(::open(input.program.c_str(), O_RDONLY | O_CLOEXEC));
    if (from.get() < 0) {
        return fail("cannot read " + input.program.string() + ": " + system_error(errno));
    }
    FileDescriptor to(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755));
    if (to.get() < 0) return fail("cannot create " + target.string() + ": " + system_error(errno));
    // Copying stops at program_size, so a trailer the source already carries is not taken along in
    // front of the new one.
    std::uint64_t left = input.program_size;
    std::vector<char> buffer(1 << 20);
    while (left > 0) {
        // With 2.5 MiB left, the reads ask for 1 MiB, 1 MiB and 0.5 MiB. A short read only leaves
        // more for the next round.
        const ssize_t got =
            ::read(from.get(), buffer.data(), std::min<std::uint64_t>(left, buffer.size()));
        if (got < 0 && errno == EINTR) continue;
        // End of file while bytes are still owed has to fail here: `left` would not shrink any
        // more and the loop would not end.
        if (got <= 0) {
            return fail("cannot read " + input.program.string() + ": " +
                        (got == 0 ? std::string("it ended early") : system_error(errno)));
        }
        if (Status wrote = write_all(to.get(), {buffer.data(), static_cast<std::size_t>(got)});
            !wrote) {
            return fail("cannot write " + target.string() + ": " + wrote.error());
        }
        left -= static_cast<std::uint64_t>(got);
    }
    // The trailer carries the icon of size 512, so the icon set must hold that size.
    const PackedDocuments documents{input.documents.app_document,
                                    input.documents.shell_settings_document,
                                    input.options.bundle_identifier, input.icons.at(512)};
    if (Status wrote = write_all(to.get(), encode_packed_trailer(documents)); !wrote) {
        return fail("cannot write " + target.string() + ": " + wrote.error());
    }
    if (::fchmod(to.get(), 0755) != 0 || !to.close()) {
        return fail("cannot write " + target.string() + ": " + system_error(errno));
    }
    return {};
}

// The installed tree under `prefix`: bin/ and lib/ (write_program_tree), and share/applications,
// share/metainfo, share/icons.
Status write_tree(const PackInput& input, const fs::path& prefix) {
    const PackedNames& names = input.names;
    if (Status wrote = write_program_tree(input, prefix); !wrote) return wrote;
    const fs::path share = prefix / "share";
    // Installed for every user, the program is on the PATH.
    if (Status wrote = write_new_file(share / "applications" / (names.desktop_id + ".desktop"),
                                      desktop_entry(input.options, names.package));
        !wrote) {
        return wrote;
    }
    if (Status wrote = write_new_file(share / "metainfo" / (names.desktop_id + ".metainfo.xml"),
                                      metainfo(input.options, names));
        !wrote) {
        return wrote;
    }
    // The file name has to match the Icon line from entry_head, which is how a desktop finds the
    // picture in the theme. Size 512 lands in hicolor/512x512/apps.
    for (const auto& [size, png] : input.icons) {
        const std::string dir = std::to_string(size) + "x" + std::to_string(size);
        const fs::path icon =
            share / "icons" / "hicolor" / dir / "apps" / (input.options.bundle_identifier + ".png");
        if (Status wrote = write_new_file(icon, png); !wrote) return wrote;
    }
    return {};
}

std::uint64_t tree_kib(const fs::path& root) {
    std::uint64_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) bytes += entry.file_size();
    }
    // Rounds up to whole KiB: 1 byte gives 1, 1024 bytes give 1, 1025 bytes give 2, and an empty
    // tree gives 0.
    return (bytes + 1023) / 1024;
}

// Runs `argv`; the failure text carries what it printed.
Status run(const std::vector<std::string>& argv) {
    auto ran = run_program(argv);
    if (!ran) return fail(ran.error());
    // A program that ran but ended badly is not an error of run_program, so it needs this second
    // check.
    if (!ran->succeeded) return fail(argv[0] + " failed: " + ran->output);
    return {};
}

// Moves `from` to `to`, replacing what is there; what it replaces goes into `attic` (in the same
// file system) first, so it can be put back when a later step fails.
Status replace(const fs::path& from, const fs::path& to, const fs::path& attic) {
    std::error_code error;
    // symlink_status looks at the link itself, so a link that points nowhere still counts as
    // present and is moved aside.
    if (fs::symlink_status(to, error).type() != fs::file_type::not_found) {
        // The old entry must be out of the way first, since a rename cannot replace a folder that
        // has files in it.
        fs::rename(to, attic, error);
        if (error) return fail("cannot replace " + to.string() + ": " + error.message());
    }
    fs::rename(from, to, error);
    if (error) {
        // A separate error_code keeps the first failure for the message. `attic` exists only if
        // something was moved there, so it must be a name not used before.
        std::error_code ignored;
        if (fs::exists(attic, ignored)) fs::rename(attic, to, ignored);
        return fail("cannot write " + to.string() + ": " + error.message());
    }
    return {};
}

}  // namespace

Status write_program_tree(const PackInput& input, const fs::path& prefix) {
    const PackedNames& names = input.names;
    if (Status wrote = write_program(input, prefix / "bin" / names.package); !wrote) return wrote;
    const fs::path module = prefix / "lib" / names.package / input.fetch_module.filename();
    std::error_code error;
    fs::create_directories(module.parent_path(), error);
    // Without options copy_file refuses an existing target, as O_EXCL does for the program.
    if (error || !fs::copy_file(input.fetch_module, module, error))
        return fail("cannot write " + module.string() + ": " + error.message());
    // Comes last, when both bin/ and lib/ exist and the walk can reach them.
    return open_folders(prefix);
}

Staging::Staging(fs::path out, fs::path path) : out_(std::move(out)), path_(std::move(path)) {}

// The moved-from object is left with an empty path_, which its destructor takes as nothing to
// remove. Otherwise the folder would be deleted while the new owner still uses it.
Staging::Staging(Staging&& other) noexcept
    : out_(std::move(other.out_)), path_(std::exchange(other.path_, {})) {}

Staging::~Staging() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

Result<Staging> Staging::create(const fs::path& out, std::string_view named) {
    // With the default `named` and /tmp/apps, a failure reads "--out /tmp/apps is not a folder";
    // the space comes from `named`.
    const std::string folder = std::string(named) + out.string();
    std::error_code error;
    const auto status = fs::status(out, error);
    if (status.type() == fs::file_type::not_found) {
        fs::create_directories(out, error);
        if (error) return fail("cannot create " + folder + ": " + error.message());
    } else if (!fs::is_directory(status)) {
        return fail(folder + " is not a folder");
    }
    // mkdtemp replaces the X's in place, so it needs a string it can change, and afterwards
    // `pattern` holds the real folder name.
    std::string pattern = (out / ".halvik-pack-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return fail("cannot write into " + folder + ": " + system_error(errno));
    }
    return Staging(out, pattern);
}

Result<PackOutput> write_package(const PackInput& input, Staging& staging) {
    const PackedNames& names = input.names;
    const fs::path folder = staging.path() / names.package;
    if (Status wrote = write_tree(input, folder); !wrote) return fail(wrote.error());
    // write_program_tree opened the folders of its part, but share/ was made after that.
    if (Status opened = open_folders(folder); !opened) return fail(opened.error());

    // The package holds the same tree under /usr; hard links cost no copy.
    const fs::path root = staging.path() / "deb";
    if (Status made = make_dirs(root / "usr"); !made) return fail(made.error());
    std::error_code error;
    // Since usr already exists, the contents of `folder` go straight into it: bin/ becomes
    // usr/bin/, with no level named after the package.
    fs::copy(folder, root / "usr",
             fs::copy_options::recursive | fs::copy_options::create_hard_links, error);
    // Where the file system has no hard links, the first file already fails, and the plain copy
    // then finds only folders in its way.
    if (error) {
        fs::copy(folder, root / "usr", fs::copy_options::recursive, error);
        if (error) return fail("cannot copy the tree into the package: " + error.message());
    }
    // The size is taken from usr alone, so the control file does not count itself.
    if (Status wrote = write_new_file(root / "DEBIAN" / "control",
                                      control_file(input.options, names, input.architecture,
                                                   input.depends, tree_kib(root / "usr")));
        !wrote) {
        return fail(wrote.error());
    }
    // Has to follow the control file, as dpkg-deb refuses a DEBIAN folder whose mode is tighter
    // than 0755.
    if (Status opened = open_folders(root); !opened) return fail(opened.error());
    const std::string deb_name =
        names.package + "_" + names.version + "_" + input.architecture + ".deb";
    const fs::path deb = staging.path() / deb_name;
    // gzip: a packed application is the same program every time, and gzip builds it in a
    // fraction of the time xz takes for a few percent more size.
    if (Status built = run(
            {"dpkg-deb", "--root-owner-group", "-Zgzip", "--build", root.string(), deb.string()});
        !built) {
        return fail(built.error());
    }

    PackOutput output{staging.out() / names.package, staging.out() / deb_name};
    // Nothing in the output folder is touched before this point. What gets replaced waits in the
    // staging folder under its own name and goes away with it.
    if (Status placed = replace(deb, output.deb, staging.path() / "previous.deb"); !placed) {
        return fail(placed.error());
    }
    if (Status placed = replace(folder, output.folder, staging.path() / "previous-folder");
        !placed) {
        // Both or neither: take the new package out again and put back the one it replaced.
        std::error_code ignored;
        // replace has already put the old folder back when it could, so only the package remains
        // to be undone.
        fs::remove(output.deb, ignored);
        if (fs::exists(staging.path() / "previous.deb", ignored)) {
            fs::rename(staging.path() / "previous.deb", output.deb, ignored);
        }
        return fail(placed.error());
    }
    return output;
}

}  // namespace halvik::pack
