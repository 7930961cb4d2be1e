/*
 * Checks how the home and configuration folders are worked out from environment variables, with
 * the user database as the fallback. Each case hands the code under test a lookup function in
 * place of the real environment, so results don't depend on the variables of whoever runs the
 * tests. The database entry is still the real one, and expected fallbacks are computed from it.
 */
#include "util/files/user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace halvik {
namespace {

// An environment holding exactly `variables`.
GetEnv environment(std::map<std::string, std::string> variables) {
    // The lambda owns the map, so the returned pointers stay valid as long as the callable lives.
    // A null pointer means unset, which differs from a variable set to an empty string.
    return [variables = std::move(variables)](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
}

std::string user_database_home() {
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

TEST(UserDirs, HomeComesFromHomeOrElseTheUserDatabase) {
    // Without a home folder in the database, the fallback comparisons below would prove nothing,
    // so the test stops here.
    ASSERT_FALSE(user_database_home().empty());
    EXPECT_EQ(home_dir(environment({{"HOME", "/home/someone"}})), "/home/someone");
    EXPECT_EQ(home_dir(environment({{"HOME", ""}})), user_database_home());
    EXPECT_EQ(home_dir(environment({})), user_database_home());
}

TEST(UserDirs, ConfigDirFollowsTheXdgRules) {
    const std::string fallback = user_database_home() + "/.config";
    struct Case {
        std::map<std::string, std::string> variables;
        std::string config_dir;
    };
    // XDG_CONFIG_HOME counts only when absolute: "~/config" is not expanded and falls back like
    // any relative value. With HOME empty or unset, the folder lies under the database's home.
    const std::vector<Case> cases = {
        {{{"HOME", "/home/u"}}, "/home/u/.config"},
        {{{"HOME", "/home/u/"}}, "/home/u/.config"},
        {{{"HOME", "/"}}, "/.config"},
        {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/etc/xdg-u"}}, "/etc/xdg-u"},
        {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", ""}}, "/home/u/.config"},
        // A relative value is ignored, as the base-directory rules require.
        {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "relative/config"}}, "/home/u/.config"},
        {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "~/config"}}, "/home/u/.config"},
        {{{"HOME", ""}}, fallback},
        {{}, fallback},
        {{{"XDG_CONFIG_HOME", "/cfg"}}, "/cfg"},
    };
    for (const auto& [variables, config_dir] : cases) {
        EXPECT_EQ(user_config_dir(environment(variables)), config_dir) << config_dir;
    }
}

TEST(UserDirs, JoinPathAddsOneSeparator) {
    EXPECT_EQ(join_path("/a/b", "c"), "/a/b/c");
    EXPECT_EQ(join_path("/a/b/", "c"), "/a/b/c");
    EXPECT_EQ(join_path("/", "c"), "/c");
}

}  // namespace
}  // namespace halvik
