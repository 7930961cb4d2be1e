#include "util/files/regular_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "scratch_dir.h"

namespace halvik {
namespace {

namespace fs = std::filesystem;
using test_support::ScratchDir;

void write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Case {
    const char* label;
    std::function<void(const fs::path& path)> make;
    std::size_t limit;
    std::string contents;  // when it reads
    std::string error;     // when it fails: a part of the text
};

TEST(RegularFile, ReadsRegularFilesUpToTheLimitAndRefusesEverythingElse) {
    const Case cases[] = {
        {"small file", [](const fs::path& p) { write(p, "abc"); }, 64, "abc", ""},
        {"empty file", [](const fs::path& p) { write(p, ""); }, 64, "", ""},
        {"exactly the limit", [](const fs::path& p) { write(p, "abcd"); }, 4, "abcd", ""},
        {"longer than the limit: its start", [](const fs::path& p) { write(p, "abcdef"); }, 4,
         "abcd", ""},
        {"sparse 1 GiB file: its start",
         [](const fs::path& p) {
             write(p, "head");
             fs::resize_file(p, std::uintmax_t{1} << 30);
         },
         6, std::string("head\0\0", 6), ""},
        {"symbolic link to a regular file",
         [](const fs::path& p) {
             write(p.string() + ".target", "linked");
             fs::create_symlink(p.string() + ".target", p);
         },
         64, "linked", ""},
        {"missing", [](const fs::path&) {}, 64, "", "No such file or directory"},
        {"directory", [](const fs::path& p) { fs::create_directory(p); }, 64, "",
         "not a regular file"},
        // Opened for reading without a writer, a FIFO would wait for one for ever.
        {"FIFO without a writer",
         [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, 64, "",
         "not a regular file"},
        {"symbolic link to /dev/zero",
         [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, 64, "",
         "not a regular file"},
        {"Unix socket",
         [](const fs::path& p) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
             ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
         },
         64, "", "No such device or address"},
        {"symbolic link to itself", [](const fs::path& p) { fs::create_symlink(p, p); }, 64, "",
         "Too many levels of symbolic links"},
        {"dangling symbolic link",
         [](const fs::path& p) { fs::create_symlink(p.string() + ".gone", p); }, 64, "",
         "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        const fs::path path = dir.path() / ".window-state";
        c.make(path);
        const auto read = read_regular_file(path.string(), c.limit);
        if (c.error.empty()) {
            ASSERT_TRUE(read.ok()) << read.error();
            EXPECT_EQ(*read, c.contents);
        } else {
            ASSERT_FALSE(read.ok());
            EXPECT_NE(read.error().find(c.error), std::string::npos) << read.error();
        }
    }
}

}  // namespace
}  // namespace halvik
