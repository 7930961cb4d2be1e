#include "util/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "scratch_dir.h"

namespace halvik {
namespace {

using test_support::ScratchDir;

TEST(AtomicFile, ReplacesContentsAndLeavesNoTemporaryFiles) {
    ScratchDir dir;
    const std::string path = dir.path().string() + "/.window-state";
    ASSERT_TRUE(write_file_atomically(path, "first").ok());
    ASSERT_TRUE(write_file_atomically(path, "second, longer").ok());
    EXPECT_EQ(read_whole_file(path), "second, longer");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

// A process that ran and has ended: its number is free.
pid_t ended_process() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(AtomicFile, RemovesOnlyTemporariesOfProcessesThatEnded) {
    ScratchDir dir;
    const std::string path = dir.path().string() + "/.window-state";
    const std::string dead = std::to_string(ended_process());
    const std::string alive = std::to_string(::getppid());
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
    ASSERT_EQ(::chmod(dir.path().string().c_str(), 0500), 0);
    const Status status = write_file_atomically(path, "new");
    ::chmod(dir.path().string().c_str(), 0700);
    if (::geteuid() != 0) {  // root may write anyway
        EXPECT_FALSE(status.ok());
        EXPECT_NE(status.error().find("(os error "), std::string::npos);
    }
    EXPECT_TRUE(read_whole_file(path) == "old" || read_whole_file(path) == "new");
}

TEST(AtomicFile, MissingDirectoryIsAnError) {
    ScratchDir dir;
    const Status status = write_file_atomically(dir.path().string() + "/no/such/dir/file", "x");
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.error().find("No such file or directory"), std::string::npos);
    EXPECT_FALSE(read_whole_file(dir.path().string() + "/no/such/dir/file"));
}

}  // namespace
}  // namespace halvik
