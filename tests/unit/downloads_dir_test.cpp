/*
 * Checks how the user's download folder is found and made ready. downloads_dir_from_user_dirs
 * turns the text of a user-dirs.dirs file and a home path into a folder path, and is tested on
 * strings alone. downloads_dir looks up HOME and XDG_CONFIG_HOME through a function passed to it,
 * reads the settings file, creates the folder and returns its path, or nullopt when it cannot be
 * made. The fixture points both variables into a scratch directory.
 */
#include "util/files/downloads_dir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "scratch_dir.h"

namespace halvik {
namespace {

namespace fs = std::filesystem;

TEST(DownloadsDirFromUserDirs, ReadsTheDownloadEntryOfTheXdgFormat) {
    struct Case {
        const char* text;
        const char* dir;
    };
    // A usable value is quoted and, once $HOME is expanded, absolute. $HOME counts only as a whole
    // leading component, so "$HOMEWORK/dl" and "${HOME}/dl" are passed over. A backslash keeps the
    // next quote, backslash or dollar sign literal. Repeated and trailing slashes go:
    // "$HOME//dl///" gives /home/ann/dl.
    const Case cases[] = {
        // what xdg-user-dirs-update writes
        {"# This file is written by xdg-user-dirs-update\n"
         "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
         "XDG_MUSIC_DIR=\"$HOME/Music\"\n",
         "/home/ann/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n", "/home/ann/Téléchargements"},
        {"XDG_DOWNLOAD_DIR=\"/srv/inbox\"", "/srv/inbox"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/a b/c\"\r\n", "/home/ann/a b/c"},
        {"  XDG_DOWNLOAD_DIR = \"$HOME/x\"  # set by hand\n", "/home/ann/x"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/say \\\"hi\\\" \\\\ \\$\"\n", "/home/ann/say \"hi\" \\ $"},
        {"XDG_DOWNLOAD_DIR=\"$HOME//dl///\"\n", "/home/ann/dl"},
        {"XDG_DOWNLOAD_DIR=\"/srv/inbox/\"\n", "/srv/inbox"},
        // the last usable entry wins; unusable ones change nothing
        {"XDG_DOWNLOAD_DIR=\"$HOME/first\"\nXDG_DOWNLOAD_DIR=\"$HOME/second\"\n",
         "/home/ann/second"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/kept\"\nXDG_DOWNLOAD_DIR=\"relative\"\n", "/home/ann/kept"},
        // no usable entry: the Downloads folder in the home directory
        {"", "/home/ann/Downloads"},
        {"# XDG_DOWNLOAD_DIR=\"/srv/commented\"\n", "/home/ann/Downloads"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "/home/ann/Downloads"},
        {"XDG_DOWNLOAD_DIRS=\"/srv/other\"\n", "/home/ann/Downloads"},
        {"XDG_DOWNLOAD_DIR=$HOME/unquoted\n", "/home/ann/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/unterminated\n", "/home/ann/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"relative/dir\"\n", "/home/ann/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"$HOMEWORK/dl\"\n", "/home/ann/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"${HOME}/dl\"\n", "/home/ann/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"\"\n", "/home/ann/Downloads"},
        // the home directory itself is how a folder is switched off
        {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", "/home/ann/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", "/home/ann/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"/home/ann\"\n", "/home/ann/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"/home/ann//\"\n", "/home/ann/Downloads"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(downloads_dir_from_user_dirs(c.text, "/home/ann"), c.dir) << c.text;
    }
    // The home path has a trailing slash of its own here; the entry must still be recognised as
    // the home directory, and the result must not contain a double slash.
    EXPECT_EQ(downloads_dir_from_user_dirs("XDG_DOWNLOAD_DIR=\"$HOME/\"\n", "/home/ann/"),
              "/home/ann/Downloads");
}

// Runs downloads_dir with an environment held in a map, so the process's own variables play no
// part and a test can change or erase one.
class DownloadsDir : public ::testing::Test {
  protected:
    GetEnv environment() const {
        // The lambda refers to the fixture and hands out pointers into the map, so they hold only
        // until that variable is changed or erased. A name not in the map gives null, as getenv
        // does.
        return [this](const char* name) -> const char* {
            const auto found = variables_.find(name);
            return found == variables_.end() ? nullptr : found->second.c_str();
        };
    }
    void write_user_dirs(std::string_view text) const {
        scratch_.write("config/user-dirs.dirs", text);
    }

    // Must stay declared before variables_, whose initial values are built from it.
    test_support::ScratchDir scratch_;
    std::map<std::string, std::string> variables_{{"HOME", scratch_ / "home"},
                                                  {"XDG_CONFIG_HOME", scratch_ / "config"}};
};

TEST_F(DownloadsDir, CreatesTheConfiguredFolderWithItsParents) {
    write_user_dirs("XDG_DOWNLOAD_DIR=\"$HOME/deep/er/Incoming\"\n");
    EXPECT_EQ(downloads_dir(environment()), scratch_ / "home/deep/er/Incoming");
    EXPECT_TRUE(fs::is_directory(scratch_ / "home/deep/er/Incoming"));
}

TEST_F(DownloadsDir, FallsBackToHomeDownloadsWithoutASettingsFile) {
    EXPECT_EQ(downloads_dir(environment()), scratch_ / "home/Downloads");
    EXPECT_TRUE(fs::is_directory(scratch_ / "home/Downloads"));
}

TEST_F(DownloadsDir, ReadsTheSettingsUnderHomeConfigWithoutXdgConfigHome) {
    // With the variable gone, the settings are looked for in .config under HOME.
    variables_.erase("XDG_CONFIG_HOME");
    scratch_.write("home/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
    EXPECT_EQ(downloads_dir(environment()), scratch_ / "home/Fetched");
}

TEST_F(DownloadsDir, LeavesAnExistingFolderAndItsContentsAlone) {
    scratch_.write("home/Downloads/kept.txt", "still here");
    EXPECT_EQ(downloads_dir(environment()), scratch_ / "home/Downloads");
    EXPECT_EQ(test_support::ScratchDir::read(scratch_ / "home/Downloads/kept.txt"), "still here");
}

// Whatever stands in the settings file's place is read as no settings, without waiting on it.
TEST_F(DownloadsDir, AnythingButARegularSettingsFileCountsAsNone) {
    fs::create_directories(scratch_ / "config");
    const fs::path settings = scratch_ / "config/user-dirs.dirs";
    ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);  // no writer: opening it plainly would block
    EXPECT_EQ(downloads_dir(environment()), scratch_ / "home/Downloads");
    fs::remove(settings);
    // A directory needs its own check: opening one for reading succeeds, and only the read itself
    // fails.
    fs::create_directory(settings);
    EXPECT_EQ(downloads_dir(environment()), scratch_ / "home/Downloads");
}

TEST_F(DownloadsDir, IsUnknownWhenTheFolderCannotBeMade) {
    scratch_.write("home/not-a-folder", "a file in the way");
    // First the folder's own path is taken by a file, then, in the second half, its parent is.
    // Neither case falls back to Downloads in the home directory; that is kept for settings
    // without a usable entry.
    write_user_dirs("XDG_DOWNLOAD_DIR=\"$HOME/not-a-folder\"\n");
    EXPECT_EQ(downloads_dir(environment()), std::nullopt);
    write_user_dirs("XDG_DOWNLOAD_DIR=\"$HOME/not-a-folder/below\"\n");
    EXPECT_EQ(downloads_dir(environment()), std::nullopt);
}

}  // namespace
}  // namespace halvik
