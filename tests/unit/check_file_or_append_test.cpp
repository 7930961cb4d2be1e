/*
 * Tests how a free path is found for a file about to be written. next_numbered_path() works on the
 * text alone and gives the next candidate: it raises a counter at the end of the file name's stem
 * or appends "-1". check_file_or_append() returns the planned path if nothing exists there, and
 * otherwise goes on through such candidates until one is free. It looks at the disk but creates
 * nothing, so the caller still has to make the file.
 */
#include "util/files/check_file_or_append.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace halvik {
namespace {

namespace fs = std::filesystem;

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

TEST(CheckFileOrAppend, NumbersTakenNamesLikeTheWorkedExamples) {
    struct Case {
        std::vector<std::string> existing;
        std::string planned;
        std::string result;
    };
    // A counter is what follows the last '-' before the extension, if it reads as a 32-bit
    // unsigned number. So "photo-007" becomes "photo-8", and 4294967295 wraps to 0, while
    // 4294967296 does not fit and gets "-1" appended. In "a-.txt" nothing follows the dash, hence
    // "a--1.txt", whose own counter then rises to 2. The leading dot of ".profile" does not start
    // an extension.
    const Case cases[] = {
        {{"report.pdf"}, "report.pdf", "report-1.pdf"},
        {{"report.pdf", "report-1.pdf"}, "report.pdf", "report-2.pdf"},
        {{"report.pdf", "report-1.pdf", "report-2.pdf"}, "report.pdf", "report-3.pdf"},
        {{"my-file.txt"}, "my-file.txt", "my-file-1.txt"},
        {{"invoice-2023.pdf"}, "invoice-2023.pdf", "invoice-2024.pdf"},
        {{"invoice-2023.pdf", "invoice-2024.pdf"}, "invoice-2023.pdf", "invoice-2025.pdf"},
        {{"photo-007.jpg"}, "photo-007.jpg", "photo-8.jpg"},
        {{"a-.txt"}, "a-.txt", "a--1.txt"},
        {{"a-.txt", "a--1.txt"}, "a-.txt", "a--2.txt"},
        {{"a--1.txt"}, "a--1.txt", "a--2.txt"},
        {{"a-+3.txt"}, "a-+3.txt", "a-4.txt"},
        {{"2024-05-01 notes.md"}, "2024-05-01 notes.md", "2024-05-01 notes-1.md"},
        {{"file-99999999999.bin"}, "file-99999999999.bin", "file-99999999999-1.bin"},
        {{"file-4294967296.bin"}, "file-4294967296.bin", "file-4294967296-1.bin"},
        {{"file-4294967295.bin"}, "file-4294967295.bin", "file-0.bin"},
        {{"file-4294967295.bin", "file-0.bin"}, "file-4294967295.bin", "file-1.bin"},
        {{"file."}, "file.", "file-1."},
        {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar-1.gz"},
        {{"README"}, "README", "README-1"},
        {{"README", "README-1"}, "README", "README-2"},
        {{".profile"}, ".profile", ".profile-1"},
        {{".profile", ".profile-1"}, ".profile", ".profile-2"},
        {{"отчёт за май.pdf"}, "отчёт за май.pdf", "отчёт за май-1.pdf"},
        {{"报告-3.pdf"}, "报告-3.pdf", "报告-4.pdf"},
    };
    for (const auto& c : cases) {
        test_support::ScratchDir dir;
        for (const auto& name : c.existing) dir.write(name);
        // Taken after the existing files are written, so any difference later is the doing of the
        // call under test.
        const std::set<std::string> before = names_in(dir.path());

        EXPECT_EQ(check_file_or_append(dir / c.planned), dir / c.result) << c.planned;
        EXPECT_EQ(names_in(dir.path()), before) << "it only looks: " << c.planned;
    }
}

TEST(CheckFileOrAppend, AFreePathComesBackCharacterForCharacter) {
    test_support::ScratchDir dir;
    dir.write("other.txt");
    // Nothing exists at these paths, so they return unchanged: doubled slashes and spaces are not
    // tidied, a missing parent directory is no obstacle, and even the empty path stays empty.
    for (const std::string& path :
         {dir / "free.txt", dir.path().string() + "//spaced  ü name.tar.gz",
          dir / "missing/dir/README", std::string("relative-not-there-4711.txt"), std::string()}) {
        EXPECT_EQ(check_file_or_append(path), path);
    }
}

TEST(CheckFileOrAppend, WhatFollowingLinksFindsDecidesWhetherANameIsTaken) {
    test_support::ScratchDir dir;
    dir.write("target.txt");
    // One link leads to an existing file and counts as taken; the other leads nowhere, so its name
    // comes back as free although the link itself is in the directory. A directory occupies its
    // name just as a file does.
    fs::create_symlink(dir / "target.txt", dir / "link.txt");
    fs::create_symlink(dir / "nowhere.txt", dir / "dangling.txt");
    fs::create_directory(dir / "folder.zip");

    EXPECT_EQ(check_file_or_append(dir / "link.txt"), dir / "link-1.txt");
    EXPECT_EQ(check_file_or_append(dir / "dangling.txt"), dir / "dangling.txt");
    EXPECT_EQ(check_file_or_append(dir / "folder.zip"), dir / "folder-1.zip");
}

TEST(CheckFileOrAppend, APathWithoutAFileNameGetsAFreeEntryOfItsOwn) {
    test_support::ScratchDir dir;
    const std::string slash = dir.path().string() + "/";
    // The path names the existing directory, so it is taken, but it has no file name to number.
    // The counter becomes an entry inside the directory, and once "-1" exists the next is "-2".
    EXPECT_EQ(check_file_or_append(slash), slash + "-1");
    dir.write("-1");
    EXPECT_EQ(check_file_or_append(slash), slash + "-2");
    // "." and ".." are treated as whole names without an extension, so the counter goes after the
    // dots.
    EXPECT_EQ(check_file_or_append(slash + "."), slash + ".-1");
    EXPECT_EQ(check_file_or_append(slash + ".."), slash + "..-1");
}

TEST(NextNumberedPath, RaisesAnExistingCounterOrAppendsOne) {
    struct Case {
        const char* path;
        const char* next;
    };
    // Only text is involved here, so none of these paths needs to exist. "x--5" shows that the
    // last dash is a separator and not a minus sign: the counter 5 rises to 6 and both dashes
    // stay. A blank or letter beside the digits makes the ending ordinary text, which gets "-1"
    // after it.
    const Case cases[] = {
        // counters: a leading '+' and leading zeros are read, the result is plain decimal
        {"/d/x-0005.txt", "/d/x-6.txt"},
        {"/d/x-+0.txt", "/d/x-1.txt"},
        {"/d/x-00004294967295.txt", "/d/x-0.txt"},
        // not counters
        {"/d/x-+.txt", "/d/x-+-1.txt"},
        {"/d/x--5.txt", "/d/x--6.txt"},
        {"/d/x-1a.txt", "/d/x-1a-1.txt"},
        {"/d/x- 5.txt", "/d/x- 5-1.txt"},
        {"/d/x-5 .txt", "/d/x-5 -1.txt"},
        {"/d/x-4294967296", "/d/x-4294967296-1"},
        // only the file name is looked at, and only its last extension is split off
        {"/d.d/README", "/d.d/README-1"},
        {"/d-7/README", "/d-7/README-1"},
        {"/d/.a.b", "/d/.a-1.b"},
        {"name.txt", "name-1.txt"},
        // no file name at all
        {"/", "/-1"},
        {"", "-1"},
        {"/d/..", "/d/..-1"},
    };
    for (const auto& c : cases) EXPECT_EQ(next_numbered_path(c.path), c.next) << c.path;
}

}  // namespace
}  // namespace halvik
