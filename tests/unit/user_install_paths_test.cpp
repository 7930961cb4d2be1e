/*
 * Checks where a per-user installation puts its files, which of them an uninstall may remove, and
 * how the record linking the two is stored. Environment variables become a UserFolders value, from
 * which the paths of one application are built. The removal check uses the same folders and both
 * identifiers to judge a path found in a record. The record itself must survive encoding and
 * decoding unchanged, and malformed text must be refused.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pack/install_record.h"
#include "pack/user_folders.h"

namespace halvik::pack {
namespace {

namespace fs = std::filesystem;

GetEnv environment(std::map<std::string, std::string> variables) {
    // The map moves into the lambda, which keeps the strings behind the returned pointers alive;
    // an unset variable gives null rather than an empty string.
    return [variables = std::move(variables)](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
}

TEST(UserInstallPaths, FoldersFollowTheXdgRules) {
    struct Case {
        std::map<std::string, std::string> variables;
        UserFolders folders;
    };
    // The data folder list is split at colons and keeps its order, less the relative entries:
    // "/opt/share:relative:/usr/share" leaves two. A value of ":" leaves none, so the two default
    // folders are used instead.
    const std::vector<Case> cases{
        {{{"HOME", "/home/u"}},
         {"/home/u/.local/share",
          "/home/u/.config",
          "/home/u/.cache",
          {"/usr/local/share", "/usr/share"}}},
        {{{"HOME", "/home/u"},
          {"XDG_DATA_HOME", "/d"},
          {"XDG_CONFIG_HOME", "/c"},
          {"XDG_CACHE_HOME", "/k"},
          {"XDG_DATA_DIRS", "/opt/share:relative:/usr/share"}},
         {"/d", "/c", "/k", {"/opt/share", "/usr/share"}}},
        // Relative values are ignored, as the rules say.
        {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "data"}, {"XDG_DATA_DIRS", ":"}},
         {"/home/u/.local/share",
          "/home/u/.config",
          "/home/u/.cache",
          {"/usr/local/share", "/usr/share"}}},
    };
    for (const Case& c : cases) {
        const auto folders = user_folders(environment(c.variables));
        // The folders are read through the result below, so a failure has to stop the test first.
        ASSERT_TRUE(folders) << folders.error();
        EXPECT_EQ(folders->data_home, c.folders.data_home);
        EXPECT_EQ(folders->config_home, c.folders.config_home);
        EXPECT_EQ(folders->cache_home, c.folders.cache_home);
        EXPECT_EQ(folders->data_dirs, c.folders.data_dirs);
    }
}

TEST(UserInstallPaths, OneApplicationsFilesAndData) {
    const UserFolders folders{"/d", "/c", "/k", {}};
    // The two identifiers differ just in a hyphen and an underscore, so that a mix-up shows. The
    // hyphenated one names the application's own folder and its icons; the other names the desktop
    // entry, the metainfo and the autostart file. The last argument names the program in bin.
    const InstalledPaths paths =
        installed_paths(folders, "org.example.board-one", "org.example.board_one", "board-one");
    EXPECT_EQ(paths.app_dir, "/d/halvik-apps/org.example.board-one");
    EXPECT_EQ(paths.program, "/d/halvik-apps/org.example.board-one/bin/board-one");
    EXPECT_EQ(paths.record, "/d/halvik-apps/org.example.board-one/installed.json");
    EXPECT_EQ(paths.desktop_entry, "/d/applications/org.example.board_one.desktop");
    EXPECT_EQ(paths.metainfo, "/d/metainfo/org.example.board_one.metainfo.xml");
    EXPECT_EQ(paths.icon(48), "/d/icons/hicolor/48x48/apps/org.example.board-one.png");
    EXPECT_EQ(paths.autostart, "/c/autostart/org.example.board_one.desktop");
    // The configuration home gives two folders, one named by the identifier and one by the display
    // name "Board One". The comparison also fixes the order: data, cache, then configuration.
    EXPECT_EQ(data_folders(folders, "org.example.board-one", "Board One"),
              (std::vector<fs::path>{"/d/org.example.board-one", "/k/org.example.board-one",
                                     "/c/org.example.board-one", "/c/Board One"}));
}

// A record is the user's file: an uninstall removes only what an installation of that
// application can have placed, whatever the record lists.
TEST(UserInstallPaths, AnUninstallRemovesOnlyTheApplicationsOwnFiles) {
    const UserFolders folders{"/d", "/c", "/k", {}};
    struct Case {
        const char* path;
        bool removed;
    };
    // A path must match in full, folder and file name alike. Another application's file, an icon
    // path without its size folder, another icon theme and a relative path are all kept. So is the
    // path with "..", although it resolves to the first one in this table: it is judged as
    // written. The window state belongs to the application's data, not to its installed files.
    const std::vector<Case> cases{
        {"/d/applications/org.example.board_one.desktop", true},
        {"/d/metainfo/org.example.board_one.metainfo.xml", true},
        {"/c/autostart/org.example.board_one.desktop", true},
        {"/d/icons/hicolor/512x512/apps/org.example.board-one.png", true},
        {"/d/applications/org.example.other.desktop", false},
        {"/d/icons/hicolor/512x512/apps/org.example.other.png", false},
        {"/d/icons/hicolor/apps/org.example.board-one.png", false},
        {"/d/icons/other/512x512/apps/org.example.board-one.png", false},
        {"/d/applications/../applications/org.example.board_one.desktop", false},
        {"/c/org.example.board-one/.window-state", false},
        {"/home/u/.bashrc", false},
        {"applications/org.example.board_one.desktop", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            is_installed_file(folders, c.path, "org.example.board-one", "org.example.board_one"),
            c.removed)
            << c.path;
    }
}

TEST(UserInstallPaths, ARecordReadsBackAsWritten) {
    // The values hold quotes, a backslash, a non-ASCII letter and a space, so a slip in escaping
    // on either side would break the equality.
    const InstallRecord record{"org.example.board-one",
                               "org.example.board_one",
                               "Board \"One\" \xC3\xA9",
                               "https://board.example/?a=1&b=\\",
                               "board-one",
                               true,
                               {"/d/applications/org.example.board_one.desktop", "/c/x y"}};
    const auto read = decode_install_record(encode_install_record(record));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, record);
    // The smallest record has no files and the flag off; the empty list must come back as an empty
    // list, not as a missing field.
    const InstallRecord empty{"a.b", "a.b", "A", "https://a.b/", "a", false, {}};
    EXPECT_EQ(decode_install_record(encode_install_record(empty)).value(), empty);

    // The last text has a value for each of the record's seven members, but gives start_at_login
    // as the string "yes" where the record holds a bool. A wrong type is refused, not converted.
    for (const char* text : {"", "{}", "{\"id\": \"a.b\"}", "[1]", "not json",
                             "{\"id\":\"a\",\"desktop_id\":\"a\",\"name\":\"A\",\"url\":\"u\","
                             "\"package\":\"a\",\"start_at_login\":\"yes\",\"files\":[]}"}) {
        EXPECT_FALSE(decode_install_record(text)) << text;
    }
}

}  // namespace
}  // namespace halvik::pack
