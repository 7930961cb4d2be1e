/*
 * Checks how a suggested name becomes a file name and how a download's bytes reach a directory
 * without overwriting what is there. The file tests follow one order: create or open, write_all,
 * then commit; an object dropped before commit leaves no file behind. create_unique_file claims a
 * visible numbered name at once, while open_pending_file shows nothing until commit, which picks
 * the name. Each file test works in its own ScratchDir. The umask, the file-size limit and the
 * signal handler belong to the whole process, so the tests that change them put them back right
 * after the call that needs them.
 */
#include "util/files/download_target.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.h"

namespace halvik {
namespace {

namespace fs = std::filesystem;
using test_support::ScratchDir;

TEST(SafeFileName, KeepsOnlyTheLastComponent) {
    struct Case {
        std::string_view filename;
        std::string_view name;
    };
    // The path is cut after its last "/" and not resolved, so a/b/../../../etc/passwd simply gives
    // passwd. Dots matter only when they are the whole component: "..." and "..b" are ordinary
    // names.
    const Case cases[] = {
        {"report.pdf", "report.pdf"},
        {"../x.zip", "x.zip"},
        {"/tmp/x.zip", "x.zip"},
        {"a/b/../../../etc/passwd", "passwd"},
        {"..\\windows\\x.txt", "..\\windows\\x.txt"},  // not a separator here
        {"dir//.hidden", ".hidden"},
        {"...", "..."},
        {"a/..b", "..b"},
        {" spaced name ü.txt", " spaced name ü.txt"},
    };
    for (const auto& c : cases) {
        const auto name = safe_file_name(c.filename);
        ASSERT_TRUE(name.ok()) << c.filename << ": " << name.error();
        EXPECT_EQ(name.value(), c.name);
    }
}

TEST(SafeFileName, RefusesNamesThatAreNoFileWithAClearText) {
    struct Case {
        std::string_view filename;
        std::string_view reason;
    };
    using namespace std::string_view_literals;
    // The sv suffix keeps the NUL inside the view; built from a plain literal, the view would end
    // before it and "evil" would pass as a good name. In "dir/\0" the last component is one NUL,
    // so it is refused for the NUL and not for being empty.
    const Case cases[] = {
        {"", "without a file name"},  {"dir/", "without a file name"},
        {"/", "without a file name"}, {".", "names a directory"},
        {"..", "names a directory"},  {"../..", "names a directory"},
        {"x/.", "names a directory"}, {"evil\0.txt"sv, "NUL"},
        {"dir/\0"sv, "NUL"},
    };
    for (const auto& c : cases) {
        const auto name = safe_file_name(c.filename);
        ASSERT_FALSE(name.ok()) << c.filename;
        EXPECT_TRUE(name.error().starts_with("invalid file name \"")) << name.error();
        EXPECT_NE(name.error().find(c.reason), std::string::npos) << name.error();
        EXPECT_EQ(name.error().find('\0'), std::string::npos) << "NUL kept out of the text";
    }
}

TEST(SafeFileNameForUrl, DecodesANameTakenFromTheLinksPath) {
    struct Case {
        std::string_view filename;
        std::string_view url;
        std::string_view name;
    };
    // Decoding happens only when the name as given equals the last segment of the URL's path, both
    // still encoded. For 100%25%20done.txt the query and fragment are left out of the comparison,
    // the two match, and a single decoding gives "100% done.txt". With "../My%20Report.pdf" the
    // match fails because of the leading "../", so the name is only cut to its last component and
    // stays encoded.
    const Case cases[] = {
        {"My%20Report.pdf", "https://example.com/files/My%20Report.pdf", "My Report.pdf"},
        {"r%C3%A9sum%C3%A9.txt", "https://example.com/r%C3%A9sum%C3%A9.txt", "résumé.txt"},
        {"%e6%8a%a5%e5%91%8a.pdf", "https://example.com/%e6%8a%a5%e5%91%8a.pdf", "报告.pdf"},
        {"100%25%20done.txt", "http://127.0.0.1:8080/100%25%20done.txt?v=2#top", "100% done.txt"},
        // Not percent-encoding, or not UTF-8 once decoded: kept as it is.
        {"100%.txt", "https://example.com/100%.txt", "100%.txt"},
        {"50%zz.txt", "https://example.com/50%zz.txt", "50%zz.txt"},
        {"cut%2.txt", "https://example.com/cut%2.txt", "cut%2.txt"},
        {"latin%E9.txt", "https://example.com/latin%E9.txt", "latin%E9.txt"},
        {"half%C3.txt", "https://example.com/half%C3.txt", "half%C3.txt"},
        {"surrogate%ED%A0%80.txt", "https://example.com/surrogate%ED%A0%80.txt",
         "surrogate%ED%A0%80.txt"},
        // A name the page chose rather than the path's: kept.
        {"My%20Report.pdf", "https://example.com/files/download?id=7", "My%20Report.pdf"},
        {"keep%20me.txt", "https://example.com/keep%20me.txt/", "keep%20me.txt"},
        {"../My%20Report.pdf", "https://example.com/My%20Report.pdf", "My%20Report.pdf"},
        {"My%20Report.pdf", "not a URL/My%20Report.pdf", "My%20Report.pdf"},
        // The URL parser resolves dot segments, so an encoded ".." is never the last segment.
        {"%2E%2E", "https://example.com/dir/%2E%2E", "%2E%2E"},
        {"plain.txt", "https://example.com/plain.txt", "plain.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filename);
        const auto name = safe_file_name_for_url(c.filename, c.url);
        ASSERT_TRUE(name.ok()) << name.error();
        EXPECT_EQ(name.value(), c.name);
    }
}

TEST(SafeFileNameForUrl, RefusesADecodedNameThatIsNoNameOfItsOwn) {
    struct Case {
        std::string_view filename;
        std::string_view url;
        std::string_view reason;
    };
    // These names hold no "/" or NUL until they are decoded. A slash that appears only then is
    // refused and not used as a place to cut: a%2Fb.pdf does not become b.pdf, whereas a literal
    // a/b.pdf would.
    const Case cases[] = {
        {"a%2Fb.pdf", "https://example.com/a%2Fb.pdf", "\"/\" once percent-decoded"},
        {"..%2f..%2fetc%2fpasswd", "https://example.com/..%2f..%2fetc%2fpasswd",
         "\"/\" once percent-decoded"},
        {"evil%00.txt", "https://example.com/evil%00.txt", "NUL byte once percent-decoded"},
        // The undecoded name is checked first, as for every name.
        {"", "https://example.com/", "without a file name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filename);
        const auto name = safe_file_name_for_url(c.filename, c.url);
        ASSERT_FALSE(name.ok()) << name.value();
        EXPECT_TRUE(name.error().starts_with("invalid file name \"")) << name.error();
        EXPECT_NE(name.error().find(c.reason), std::string::npos) << name.error();
    }
}

TEST(OsErrorText, NamesTheErrorAndItsNumber) {
    // The file tests below expect errors from the system in this same form, text first and then
    // the number.
    EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
}

TEST(CreateUniqueFile, CreatesTheNumberedNameAndLeavesExistingFilesUntouched) {
    ScratchDir dir;
    dir.write("report.pdf", "old report");
    dir.write("report-1.pdf", "older report");

    auto file = create_unique_file(dir.path(), "report.pdf");
    ASSERT_TRUE(file.ok()) << file.error();
    // The number goes before the extension and counts up from 1 to the first free name: report.pdf
    // and report-1.pdf are taken, so this one is report-2.pdf.
    EXPECT_EQ(file->path(), dir / "report-2.pdf");
    ASSERT_TRUE(file->write_all(std::string_view("new")).ok());
    ASSERT_TRUE(file->commit().ok());

    EXPECT_EQ(ScratchDir::read(dir / "report.pdf"), "old report");
    EXPECT_EQ(ScratchDir::read(dir / "report-1.pdf"), "older report");
    EXPECT_EQ(ScratchDir::read(dir / "report-2.pdf"), "new");
}

TEST(CreateUniqueFile, WritesEveryByteAndHonoursTheUmask) {
    ScratchDir dir;
    std::vector<std::uint8_t> bytes(3 << 20);
    // Multiplying by the odd number 7 runs through all 256 byte values before repeating, so the 3
    // MiB contain NUL bytes, and a piece written in the wrong place shows up unless it moved by a
    // multiple of 256.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);

    // The mask is needed only while the file is created. 027 takes write permission from the group
    // and everything from others, so the usual 0666 becomes 0640, the mode checked at the end.
    const mode_t saved_mask = ::umask(027);
    auto file = create_unique_file(dir.path(), "blob.bin");
    ::umask(saved_mask);
    ASSERT_TRUE(file.ok()) << file.error();
    ASSERT_TRUE(file->write_all(std::span<const std::uint8_t>(bytes)).ok());
    ASSERT_TRUE(file->commit().ok());

    const std::string written = ScratchDir::read(dir / "blob.bin");
    EXPECT_EQ(written, std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(fs::status(dir / "blob.bin").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(CreateUniqueFile, AnEmptyDownloadIsAnEmptyFile) {
    ScratchDir dir;
    auto file = create_unique_file(dir.path(), "empty.txt");
    ASSERT_TRUE(file.ok()) << file.error();
    // A default string_view has a null data pointer as well as size zero; write_all must report
    // success for it, and commit must still keep the file.
    ASSERT_TRUE(file->write_all(std::string_view()).ok());
    ASSERT_TRUE(file->commit().ok());
    EXPECT_TRUE(fs::is_regular_file(dir / "empty.txt"));
    EXPECT_EQ(fs::file_size(dir / "empty.txt"), 0u);
}

TEST(CreateUniqueFile, AFileThatIsNotCommittedIsRemoved) {
    ScratchDir dir;
    dir.write("a.txt", "before");
    {
        auto file = create_unique_file(dir.path(), "a.txt");
        ASSERT_TRUE(file.ok()) << file.error();
        ASSERT_TRUE(file->write_all(std::string_view("half a downl")).ok());
        EXPECT_TRUE(fs::exists(dir / "a-1.txt"));
    }
    // Leaving the block destroyed the object without a commit. Only the file it had created may
    // go; a.txt, whose name was asked for, stays.
    EXPECT_FALSE(fs::exists(dir / "a-1.txt"));
    EXPECT_EQ(ScratchDir::read(dir / "a.txt"), "before");

    // Moving hands the duty on: the moved-from object removes nothing, the last owner does.
    std::string path;
    {
        auto created = create_unique_file(dir.path(), "b.txt");
        ASSERT_TRUE(created.ok()) << created.error();
        CreatedFile owner = std::move(created).value();
        // Copied while owner still holds the file, since the path is needed after the move and
        // after the block.
        path = owner.path();
        CreatedFile next_owner = std::move(owner);
        // All the objects the file has passed through are still alive here, so this shows that
        // moving alone does not remove it.
        EXPECT_TRUE(fs::exists(path));
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST(CreateUniqueFile, RemovingAFailedFileSparesWhatReplacedIt) {
    ScratchDir dir;
    auto file = create_unique_file(dir.path(), "swap.txt");
    ASSERT_TRUE(file.ok()) << file.error();
    // The name now leads to a different file from the one created above, so removal cannot go by
    // the path alone; it has to recognise its own file.
    fs::remove(dir / "swap.txt");
    dir.write("swap.txt", "someone else's");
    // The right-hand side runs first, so other.txt already exists when the assignment drops the
    // object for swap.txt.
    file = create_unique_file(dir.path(), "other.txt");  // the first one is discarded here
    EXPECT_EQ(ScratchDir::read(dir / "swap.txt"), "someone else's");
}

TEST(CreateUniqueFile, NeverWritesThroughALinkOrIntoAFolder) {
    ScratchDir dir;
    dir.write("outside/target.txt", "not yours");
    fs::create_symlink(dir / "outside/target.txt", dir / "link.txt");
    // Opening a dangling link with plain creation would make the file it points to,
    // outside/missing.txt. A test with fs::exists would not help, because it follows the link and
    // reports that nothing is there.
    fs::create_symlink(dir / "outside/missing.txt", dir / "dangling.txt");
    fs::create_directory(dir / "folder.zip");

    struct Case {
        const char* name;
        const char* created;
    };
    // A link, a dangling link and a folder each occupy their name just as a regular file does, so
    // the first free number is 1 in every case.
    for (const Case& c : {Case{"link.txt", "link-1.txt"}, Case{"dangling.txt", "dangling-1.txt"},
                          Case{"folder.zip", "folder-1.zip"}}) {
        auto file = create_unique_file(dir.path(), c.name);
        ASSERT_TRUE(file.ok()) << c.name << ": " << file.error();
        EXPECT_EQ(file->path(), dir / c.created);
        ASSERT_TRUE(file->write_all(std::string_view("mine")).ok());
        ASSERT_TRUE(file->commit().ok());
    }
    EXPECT_EQ(ScratchDir::read(dir / "outside/target.txt"), "not yours");
    EXPECT_FALSE(fs::exists(dir / "outside/missing.txt"));
}

TEST(CreateUniqueFile, ReportsTheSystemErrorWhenTheFolderRefuses) {
    ScratchDir dir;
    auto missing = create_unique_file(dir / "no-such-folder", "x.txt");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

    // Here the parent exists but is a regular file. The kernel tells this apart from a missing
    // folder: ENOTDIR, 20, and not ENOENT, 2.
    dir.write("plain-file");
    auto not_a_folder = create_unique_file(dir / "plain-file", "x.txt");
    ASSERT_FALSE(not_a_folder.ok());
    EXPECT_EQ(not_a_folder.error(), "Not a directory (os error 20)");
}

// A file-size limit makes the kernel cut a write short and then refuse the rest, the way a
// full disk does half-way through a download.
TEST(CreateUniqueFile, AWriteThatFailsHalfWayReportsTheErrorAndLeavesNothing) {
    ScratchDir dir;
    auto file = create_unique_file(dir.path(), "big.bin");
    ASSERT_TRUE(file.ok()) << file.error();
    // Kept as a copy, because the file's absence is checked after the object has been replaced by
    // an error.
    const std::string path = file->path();

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, write fails with EFBIG, 27, and the test can look at the error.
    const auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so even an unprivileged
    // process may raise the soft one again afterwards.
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The text is 1048576 bytes long and the limit 4096. The kernel accepts the first 4096 and
    // refuses what follows, so write_all has to carry on after a short write to meet the error at
    // all. The result is only stored here, so that the limit and the handler are back before an
    // assertion can leave the test.
    const Status written = file->write_all(std::string(1 << 20, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, saved_handler);

    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), "File too large (os error 27)");
    EXPECT_EQ(fs::file_size(path), 4096u) << "the short write was kept before the refusal";
    // Assigning an error drops the uncommitted file held until now, and that removes it from the
    // directory.
    file = fail("download abandoned");
    EXPECT_FALSE(fs::exists(path));
}

TEST(CreateUniqueFile, ConcurrentDownloadsOfOneNameGetDistinctFiles) {
    ScratchDir dir;
    dir.write("same.txt", "original");
    constexpr int kDownloads = 20;
    // Both vectors get their full size up front and each thread touches only its own index, so no
    // lock is needed.
    std::vector<std::string> paths(kDownloads);
    std::vector<std::string> errors(kDownloads);
    {
        // A jthread joins when it is destroyed, so the end of this block waits for every download;
        // the results are read only after that.
        std::vector<std::jthread> threads;
        for (int i = 0; i < kDownloads; ++i) {
            // The index is captured by value because the loop goes on changing it; what is
            // captured by reference is declared outside the block and outlives the threads.
            threads.emplace_back([&, i] {
                auto file = create_unique_file(dir.path(), "same.txt");
                if (!file.ok()) {
                    // Failures are noted as text and asserted on the main thread after the joins,
                    // with the number of the download.
                    errors[i] = file.error();
                    return;
                }
                paths[i] = file->path();
                const std::string body = "download " + std::to_string(i);
                if (Status written = file->write_all(std::string_view(body)); !written) {
                    errors[i] = written.error();
                } else if (Status kept = file->commit(); !kept) {
                    errors[i] = kept.error();
                }
            });
        }
    }
    // Two downloads given the same path would collapse into one entry and make the set smaller
    // than kDownloads.
    std::set<std::string> distinct;
    for (int i = 0; i < kDownloads; ++i) {
        ASSERT_EQ(errors[i], "") << "download " << i;
        distinct.insert(paths[i]);
        EXPECT_EQ(ScratchDir::read(paths[i]), "download " + std::to_string(i));
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kDownloads));
    EXPECT_EQ(ScratchDir::read(dir / "same.txt"), "original");
    // Twenty downloads and the original make 21 entries, so no stray file may remain beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
              kDownloads + 1);
}

// Lists the direct entries by their own names, hidden files and dangling links included, so a
// leftover temporary file would show up in the comparisons below.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

// Until every byte is written the directory shows nothing; then the file appears whole, under
// the first name that is free at that moment, with the umask's mode.
TEST(PendingFile, AppearsOnlyWhenCompleteUnderTheNameFreeThen) {
    ScratchDir dir;
    dir.write("report.pdf", "old report");
    // The mask is back to its old value long before commit, yet the named file must have mode
    // 0640: the mode is settled when the file is opened, not when it gets its name.
    const mode_t saved_mask = ::umask(027);
    auto file = open_pending_file(dir.path(), "report.pdf");
    ::umask(saved_mask);
    ASSERT_TRUE(file.ok()) << file.error();
    ASSERT_TRUE(file->write_all(std::string(3 << 20, 'r')).ok());
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"report.pdf"}));

    // Both the plain name and number 1 are taken by the time of commit, so the result is
    // report-2.pdf. A name fixed at opening would have been report-1.pdf, which now belongs to
    // someone else.
    dir.write("report-1.pdf", "taken meanwhile");  // by another download or program
    const auto named = file->commit();
    ASSERT_TRUE(named.ok()) << named.error();
    // commit returns the path here, since the name is not known any earlier.
    EXPECT_EQ(*named, dir / "report-2.pdf");
    EXPECT_EQ(ScratchDir::read(dir / "report-2.pdf"), std::string(3 << 20, 'r'));
    EXPECT_EQ(ScratchDir::read(dir / "report-1.pdf"), "taken meanwhile");
    EXPECT_EQ(fs::status(dir / "report-2.pdf").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(PendingFile, NeverLinksOverALinkAndLeavesNothingUnlessCommitted) {
    ScratchDir dir;
    fs::create_symlink(dir / "missing.txt", dir / "dangling.txt");
    {
        // Goes out of scope without a commit. The listing further down must show neither
        // dropped.txt nor any temporary file.
        auto dropped = open_pending_file(dir.path(), "dropped.txt");
        ASSERT_TRUE(dropped.ok()) << dropped.error();
        ASSERT_TRUE(dropped->write_all(std::string_view("half a downl")).ok());
    }
    auto file = open_pending_file(dir.path(), "dangling.txt");
    ASSERT_TRUE(file.ok()) << file.error();
    ASSERT_TRUE(file->write_all(std::string_view("mine")).ok());
    const auto named = file->commit();
    ASSERT_TRUE(named.ok()) << named.error();
    // The dangling link counts as a taken name although its target does not exist, so the file is
    // numbered and nothing is created at missing.txt.
    EXPECT_EQ(*named, dir / "dangling-1.txt");
    EXPECT_FALSE(fs::exists(dir / "missing.txt"));
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"dangling.txt", "dangling-1.txt"}));

    // A missing folder is reported on opening, before any bytes are written.
    auto missing = open_pending_file(dir / "no-such-folder", "x.txt");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

// The way a full disk refuses the rest of a download half-way.
TEST(PendingFile, AWriteThatFailsHalfWayLeavesNothing) {
    ScratchDir dir;
    auto file = open_pending_file(dir.path(), "big.bin");
    ASSERT_TRUE(file.ok()) << file.error();
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
    // The same soft limit of 4096 bytes against a text of 1 MiB as in the test for
    // create_unique_file, restored before the assertions.
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const Status written = file->write_all(std::string(1 << 20, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, saved_handler);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), "File too large (os error 27)");
    file = fail("download abandoned");
    // No name was ever given out, so there is no path to look for; instead the whole directory has
    // to be empty.
    EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(PendingFile, ConcurrentDownloadsOfOneNameGetDistinctFiles) {
    ScratchDir dir;
    // No same.txt is put there beforehand, so the plain name is free as well and the directory
    // ends with 20 entries, not 21.
    constexpr int kDownloads = 20;
    std::vector<std::string> paths(kDownloads);
    std::vector<std::string> errors(kDownloads);
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < kDownloads; ++i) {
            threads.emplace_back([&, i] {
                auto file = open_pending_file(dir.path(), "same.txt");
                if (!file.ok()) {
                    errors[i] = file.error();
                    return;
                }
                const std::string body = "download " + std::to_string(i);
                if (Status written = file->write_all(std::string_view(body)); !written) {
                    errors[i] = written.error();
                } else if (auto named = file->commit(); !named) {
                    // Names are picked in commit, so this is where the threads compete: a name
                    // taken by another thread must lead to the next number and not to an error.
                    errors[i] = named.error();
                } else {
                    paths[i] = *named;
                }
            });
        }
    }
    std::set<std::string> distinct;
    for (int i = 0; i < kDownloads; ++i) {
        ASSERT_EQ(errors[i], "") << "download " << i;
        distinct.insert(paths[i]);
        EXPECT_EQ(ScratchDir::read(paths[i]), "download " + std::to_string(i));
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kDownloads));
    EXPECT_EQ(names_in(dir.path()).size(), static_cast<std::size_t>(kDownloads));
}

}  // namespace
}  // namespace halvik
