#include "app/config/get_data_dir.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace halvik {
namespace {

namespace fs = std::filesystem;

// Points HOME and XDG_CONFIG_HOME at a fresh temporary tree for the length of a test.
class GetDataDirTest : public testing::Test {
  protected:
    void SetUp() override {
        saved_home_ = saved("HOME");
        saved_config_home_ = saved("XDG_CONFIG_HOME");
        std::string pattern = (fs::temp_directory_path() / "halvik-data-dir-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        config_ = root_ / "config";
        fs::create_directory(config_);
        fs::create_directories(root_ / "home" / ".config");
        setenv("HOME", (root_ / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    }

    void TearDown() override {
        restore("HOME", saved_home_);
        restore("XDG_CONFIG_HOME", saved_config_home_);
        if (!root_.empty()) fs::remove_all(root_);
    }

    static ShellSettings settings_named(std::string product_name) {
        ShellSettings settings;
        settings.package.product_name = std::move(product_name);
        return settings;
    }

    static std::optional<std::string> saved(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }

    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

    fs::path root_;
    fs::path config_;
    std::optional<std::string> saved_home_;
    std::optional<std::string> saved_config_home_;
};

using GetDataDirDeathTest = GetDataDirTest;

std::size_t entry_count(const fs::path& directory) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
}

bool exited_with_failure(int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) != 0;
}

// `text` as a POSIX extended regular expression matching exactly it.
std::string regex_quoted(const std::string& text) {
    std::string quoted;
    for (char c : text) {
        if (std::string_view(".[]{}()\\*+?^$|").find(c) != std::string_view::npos) quoted += '\\';
        quoted += c;
    }
    return quoted;
}

TEST_F(GetDataDirTest, CreatesTheDirectoryOnceWithTheUmaskApplied) {
    const mode_t previous_umask = umask(022);
    const std::string path = get_data_dir(settings_named("Halvik"));
    umask(previous_umask);

    EXPECT_EQ(path, (config_ / "Halvik").string());
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0755u);

    std::ofstream(fs::path(path) / "kept") << "x";
    EXPECT_EQ(get_data_dir(settings_named("Halvik")), path);
    EXPECT_EQ(entry_count(config_), 1u);
    EXPECT_EQ(entry_count(path), 1u);
}

TEST_F(GetDataDirTest, ARegularFileInTheWayIsLeftAlone) {
    const fs::path in_the_way = config_ / "Halvik";
    std::ofstream(in_the_way) << "not a directory";
    EXPECT_EQ(get_data_dir(settings_named("Halvik")), in_the_way.string());
    EXPECT_TRUE(fs::is_regular_file(in_the_way));
    EXPECT_EQ(fs::file_size(in_the_way), 15u);
}

TEST_F(GetDataDirTest, WithoutAnAbsoluteXdgConfigHomeUsesDotConfigInHome) {
    const fs::path expected = root_ / "home" / ".config" / "Halvik";
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(get_data_dir(settings_named("Halvik")), expected.string());
    EXPECT_TRUE(fs::is_directory(expected));

    fs::remove(expected);
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(get_data_dir(settings_named("Halvik")), expected.string());
    EXPECT_TRUE(fs::is_directory(expected));
}

// A fresh account has no configuration directory yet. It is created private (0700, as the XDG
// base-directory rules ask), and the data directory in it as usual.
TEST_F(GetDataDirTest, AMissingConfigDirIsCreatedPrivate) {
    struct Case {
        const char* label;
        std::optional<std::string> xdg_config_home;  // nullopt: not set
        fs::path config_dir;
    };
    const Case cases[] = {
        {"XDG_CONFIG_HOME", (root_ / "fresh").string(), root_ / "fresh"},
        {"HOME without .config", std::nullopt, root_ / "home" / ".config"},
    };
    fs::remove(root_ / "home" / ".config");
    for (const auto& [label, xdg_config_home, config_dir] : cases) {
        SCOPED_TRACE(label);
        if (xdg_config_home) {
            setenv("XDG_CONFIG_HOME", xdg_config_home->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        const mode_t previous_umask = umask(022);
        const std::string path = get_data_dir(settings_named("Halvik"));
        umask(previous_umask);

        EXPECT_EQ(path, (config_dir / "Halvik").string());
        struct stat status {};
        ASSERT_EQ(stat(config_dir.c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0755u);
        EXPECT_EQ(entry_count(config_dir), 1u);
    }
}

// The message names the directory that could not be made and gives the system's reason. Only
// the configuration directory itself is created, never its parents.
TEST_F(GetDataDirDeathTest, WhatCannotBeCreatedStopsWithTheReason) {
    std::ofstream(root_ / "file") << "x";
    struct Case {
        fs::path config_dir;
        fs::path not_created;
        std::string reason;
    };
    const Case cases[] = {
        {root_ / "file", root_ / "file" / "Halvik", "Not a directory"},
        {root_ / "missing" / "config", root_ / "missing" / "config", "No such file or directory"},
    };
    for (const auto& [config_dir, not_created, reason] : cases) {
        SCOPED_TRACE(config_dir.string());
        setenv("XDG_CONFIG_HOME", config_dir.c_str(), 1);
        EXPECT_EXIT(
            get_data_dir(settings_named("Halvik")), exited_with_failure,
            "^Can't create dir " + regex_quoted(not_created.string()) + ": " + reason + "\n$");
    }
    EXPECT_TRUE(fs::is_regular_file(root_ / "file"));
    EXPECT_FALSE(fs::exists(root_ / "missing"));
}

TEST_F(GetDataDirDeathTest, AProductNameMustNameOneDirectory) {
    for (const char* name : {"", ".", "..", "a/b"}) {
        EXPECT_EXIT(get_data_dir(settings_named(name)), exited_with_failure,
                    "^Failed to get data dirname")
            << name;
    }
    EXPECT_EQ(entry_count(config_), 0u);
}

}  // namespace
}  // namespace halvik
