// A throw-away user account for one test: HOME, the XDG directories and a Downloads folder
// named in user-dirs.dirs, all inside one temporary directory that is removed afterwards.
// The application reads these only at start, so each test starts it with its own.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace halvik::e2e {

using Environment = std::vector<std::pair<std::string, std::string>>;

// Where the user's configuration directory is, and whether it exists.
enum class ConfigHome {
    Xdg,            // XDG_CONFIG_HOME names an existing directory (not $HOME/.config)
    XdgMissing,     // XDG_CONFIG_HOME names a directory that does not exist
    HomeDotConfig,  // XDG_CONFIG_HOME is not set; $HOME/.config exists
    FreshHome,      // XDG_CONFIG_HOME is not set; $HOME/.config does not exist yet
};

class TempHome {
  public:
    explicit TempHome(ConfigHome config_home = ConfigHome::Xdg);
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    // Scratch space outside HOME (documents, logs); HOME is a subdirectory of it.
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path home() const { return root_ / "home"; }
    // The directory the application must treat as the user's configuration directory.
    std::filesystem::path config_dir() const;
    std::filesystem::path data_home() const { return home() / "xdg-data"; }
    std::filesystem::path cache_home() const { return home() / "xdg-cache"; }
    std::filesystem::path runtime_dir() const { return root_ / "runtime"; }
    std::filesystem::path downloads() const { return home() / "Downloads"; }

    // HOME and XDG_* for the application's environment.
    Environment environment() const;

    // A fresh path prefix for one more application run's log files.
    std::filesystem::path next_log_prefix();

  private:
    std::filesystem::path root_;
    ConfigHome config_home_;
    int runs_ = 0;
};

}  // namespace halvik::e2e
