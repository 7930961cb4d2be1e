#include "util/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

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
