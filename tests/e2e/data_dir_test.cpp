// The data directory "Halvik" in the user's configuration directory: created at the first start
// (with the configuration directory itself when a fresh account has none yet), left alone
// afterwards, whatever is already there under that name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "harness/app_test.h"
#include "harness/poll.h"

namespace halvik::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDataDirName = "Halvik";

// The entries of `dir` with their type and inode, so an entry recreated under the same name
// shows up as a difference too. One level: what other parts keep below their own directories
// (window state) may change between runs.
std::set<std::string> listing(const fs::path& dir) {
    std::set<std::string> entries;
    for (const auto& entry : fs::directory_iterator(dir)) {
        struct stat status {};
        ::lstat(entry.path().c_str(), &status);
        std::ostringstream line;
        line << fs::relative(entry.path(), dir).string() << " type=" << (status.st_mode & S_IFMT)
             << " inode=" << status.st_ino;
        entries.insert(line.str());
    }
    return entries;
}

std::string describe(const std::set<std::string>& entries) {
    std::string text;
    for (const auto& entry : entries) text += "  " + entry + "\n";
    return text;
}

mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

class DataDirTest : public AppTest {
  protected:
    // Starts the application on `home`, waits until it shows its window (so start-up, and the
    // data directory with it, is done) and stops it again.
    void run_once(TempHome& home) {
        server_.serve("/", "<!DOCTYPE html><title>data dir</title>");
        AppProcess& app = start(home, documents_for(server_.url("/")));
        ASSERT_TRUE(window_of(app));
        app.terminate();
    }
};

TEST_F(DataDirTest, FirstStartCreatesItAndSecondStartCreatesNothing) {
    const fs::path data_dir = home_.config_dir() / kDataDirName;
    ASSERT_FALSE(fs::exists(data_dir));

    run_once(home_);
    ASSERT_TRUE(fs::is_directory(data_dir));
    EXPECT_TRUE(fs::is_empty(data_dir));
    struct stat status {};
    ASSERT_EQ(::stat(data_dir.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0777 & ~current_umask());
    // Taken from XDG_CONFIG_HOME, not from $HOME/.config.
    EXPECT_FALSE(fs::exists(home_.home() / ".config" / kDataDirName));
    const auto after_first = listing(home_.config_dir());

    run_once(home_);
    const auto after_second = listing(home_.config_dir());
    EXPECT_TRUE(fs::is_empty(data_dir));
    EXPECT_EQ(after_first, after_second) << "after the first start:\n"
                                         << describe(after_first) << "after the second start:\n"
                                         << describe(after_second);
}

TEST_F(DataDirTest, WithoutXdgConfigHomeItIsCreatedInDotConfig) {
    TempHome& home = make_home(ConfigHome::HomeDotConfig);
    run_once(home);
    EXPECT_TRUE(fs::is_directory(home.home() / ".config" / kDataDirName));
}

TEST_F(DataDirTest, RegularFileInItsPlaceIsAccepted) {
    const fs::path data_path = home_.config_dir() / kDataDirName;
    const std::string content = "not a directory\n";
    std::ofstream(data_path) << content;

    run_once(home_);
    EXPECT_TRUE(fs::is_regular_file(data_path));
    std::ifstream in(data_path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
}

mode_t mode_of(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A fresh account has no configuration directory yet, wherever it is looked for: the first start
// creates it private (0700, the XDG base-directory rules) and the data directory in it.
TEST_F(DataDirTest, FreshAccountGetsItsConfigurationDirectory) {
    for (const ConfigHome config_home : {ConfigHome::FreshHome, ConfigHome::XdgMissing}) {
        TempHome& home = make_home(config_home);
        SCOPED_TRACE(home.config_dir().string());
        ASSERT_FALSE(fs::exists(home.config_dir()));
        run_once(home);
        ASSERT_TRUE(fs::is_directory(home.config_dir()));
        EXPECT_EQ(mode_of(home.config_dir()), 0700u);
        EXPECT_TRUE(fs::is_directory(home.config_dir() / kDataDirName));
        EXPECT_EQ(mode_of(home.config_dir() / kDataDirName), 0777 & ~current_umask());
    }
}

// When it cannot be created the message gives the system's reason: here something that is not
// a directory stands where the configuration directory should be.
TEST_F(DataDirTest, UncreatableDirectoryStopsStartUpWithTheReason) {
    TempHome& home = make_home(ConfigHome::XdgMissing);
    std::ofstream(home.config_dir()) << "not a directory\n";
    AppProcess& app = start(home, documents_for(server_.url("/")));
    const auto exit = app.wait_exit(kStartupTimeout);
    ASSERT_TRUE(exit) << "the application is still running";
    EXPECT_TRUE(exit->exited_with_failure()) << exit->describe();
    const std::string expected =
        "Can't create dir " + (home.config_dir() / kDataDirName).string() + ": Not a directory\n";
    EXPECT_NE(app.stderr_text().find(expected), std::string::npos) << app.stderr_text();
    EXPECT_TRUE(fs::is_regular_file(home.config_dir()));
}

}  // namespace
}  // namespace halvik::e2e
