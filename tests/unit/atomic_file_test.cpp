/*
 * Exercises write_file_atomically against real directories, each test in its own ScratchDir. After
 * a write the tests read the target back through contents_of and often list the directory too,
 * because a stray temporary matters as much as wrong contents. The failure tests check both the
 * returned Status and that what stood at the path is still there.
 */
#include "util/files/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "scratch_dir.h"
#include "util/files/regular_file.h"

namespace halvik {
namespace {

using test_support::ScratchDir;

// Any read failure becomes nullopt, so comparing the result with a text simply fails when the file
// is missing or unreadable.
std::optional<std::string> contents_of(const std::string& path) {
    auto contents = read_regular_file(path, 1 << 20);
    if (!contents) return std::nullopt;
    return std::move(contents).value();
}

TEST(AtomicFile, ReplacesContentsAndLeavesNoTemporaryFiles) {
    ScratchDir dir;
    const std::string path = dir.path().string() + "/.window-state";
    ASSERT_TRUE(write_file_atomically(path, "first").ok());
    ASSERT_TRUE(write_file_atomically(path, "second, longer").ok());
    EXPECT_EQ(contents_of(path), "second, longer");
    // The iterator skips "." and ".." but lists hidden names, so a distance of 1 means the target
    // is the only entry.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

// A process that ran and has ended: its number is free.
pid_t ended_process() {
    const pid_t child = ::fork();
    // _exit skips exit handlers and the flushing of buffers copied from the parent, so test output
    // is not printed twice. The parent must then wait: an unreaped child is a zombie that still
    // holds its number.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(AtomicFile, RemovesOnlyTemporariesOfProcessesThatEnded) {
    ScratchDir dir;
    const std::string path = dir.path().string() + "/.window-state";
    const std::string dead = std::to_string(ended_process());
    // The parent stands in for another running process, one that is not the writer itself.
    const std::string alive = std::to_string(::getppid());
    // Only the first two match in full: target name, ".tmp-", the number of an ended process, then
    // a counter. The others each miss one part: the process still runs, the counter is absent, "x"
    // is no number, or the target is another file.
    for (const std::string& name :
         {".window-state.tmp-" + dead + "-0", ".window-state.tmp-" + dead + "-17",
          ".window-state.tmp-" + alive + "-3", ".window-state.tmp-" + dead,
          std::string(".window-state.tmp-x-1"), "other.tmp-" + dead + "-0"})
        dir.write(name, "left over");
    ASSERT_TRUE(write_file_atomically(path, "state").ok());

    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names,
              (std::set<std::string>{
                  ".window-state", ".window-state.tmp-" + alive + "-3", ".window-state.tmp-" + dead,
                  std::string(".window-state.tmp-x-1"), "other.tmp-" + dead + "-0"}));
}

TEST(AtomicFile, FailureKeepsTheOldFile) {
    ScratchDir dir;
    const std::string path = dir.path().string() + "/state";
    ASSERT_TRUE(write_file_atomically(path, "old").ok());
    // Mode 0500 still allows listing and reading but no creating or renaming of entries, so the
    // write cannot put anything in this directory.
    ASSERT_EQ(::chmod(dir.path().string().c_str(), 0500), 0);
    const Status status = write_file_atomically(path, "new");
    ::chmod(dir.path().string().c_str(), 0700);
    if (::geteuid() != 0) {  // root may write anyway
        EXPECT_FALSE(status.ok());
        EXPECT_NE(status.error().find("(os error "), std::string::npos);
    }
    // Root's write succeeds, so "new" must pass as well; a missing, empty or half-written file
    // matches neither text.
    EXPECT_TRUE(contents_of(path) == "old" || contents_of(path) == "new");
}

// Something of the user's in the file's place that a rename cannot replace: the write fails
// and leaves it, and everything in it, as it was.
TEST(AtomicFile, ADirectoryInThePlaceIsAnErrorAndStays) {
    ScratchDir dir;
    const std::string path = dir.path().string() + "/.window-state";
    std::filesystem::create_directory(path);
    { std::ofstream(path + "/kept") << "the user's"; }
    const Status status = write_file_atomically(path, "new");
    ASSERT_FALSE(status.ok());
    // This is the system's text for EISDIR, the error rename gives when a plain file would replace
    // a directory.
    EXPECT_NE(status.error().find("Is a directory"), std::string::npos) << status.error();
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(contents_of(path + "/kept"), "the user's");
    // No temporary is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(AtomicFile, MissingDirectoryIsAnError) {
    ScratchDir dir;
    const Status status = write_file_atomically(dir.path().string() + "/no/such/dir/file", "x");
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.error().find("No such file or directory"), std::string::npos);
    EXPECT_FALSE(contents_of(dir.path().string() + "/no/such/dir/file"));
}

}  // namespace
}  // namespace halvik
