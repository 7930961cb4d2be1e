/*
 * Builds a temporary directory tree that stands in for a user's account and removes it when the
 * object is destroyed. The ConfigHome case decides three things that must agree: whether the
 * configuration directory is created, where config_dir() places it, and whether environment()
 * names it. Log prefixes are numbered per object and lie in the same tree, outside HOME.
 */
#include "harness/temp_home.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace halvik::e2e {
namespace fs = std::filesystem;

namespace {

fs::path make_temp_root() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        (tmp && *tmp ? std::string(tmp) : std::string("/tmp")) + "/halvik-e2e-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and `pattern` then holds
    // the real directory name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    return fs::path(pattern);
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

TempHome::TempHome(ConfigHome config_home) : root_(make_temp_root()), config_home_(config_home) {
    fs::create_directories(home());
    fs::create_directories(data_home());
    fs::create_directories(cache_home());
    fs::create_directories(downloads());
    fs::create_directories(root_ / "logs");
    fs::create_directory(runtime_dir());
    // The XDG rules want the runtime directory open to its owner alone, whatever the umask left.
    fs::permissions(runtime_dir(), fs::perms::owner_all);
    if (config_home_ != ConfigHome::XdgMissing && config_home_ != ConfigHome::FreshHome) {
        fs::create_directories(config_dir());
        // GLib takes the Downloads folder only from this file.
        write_file(config_dir() / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    }
}

TempHome::~TempHome() {
    // A variable that is set but empty does not count: the tree is still removed.
    if (const char* keep = std::getenv("HALVIK_E2E_KEEP"); keep && *keep) {
        std::cerr << "[harness] kept " << root_ << '\n';
        return;
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would terminate the test program.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

fs::path TempHome::config_dir() const {
    const bool in_home =
        config_home_ == ConfigHome::HomeDotConfig || config_home_ == ConfigHome::FreshHome;
    return in_home ? home() / ".config" : home() / "xdg-config";
}

Environment TempHome::environment() const {
    Environment env{
        {"HOME", home().string()},
        {"XDG_DATA_HOME", data_home().string()},
        {"XDG_CACHE_HOME", cache_home().string()},
        {"XDG_RUNTIME_DIR", runtime_dir().string()},
    };
    if (config_home_ == ConfigHome::Xdg || config_home_ == ConfigHome::XdgMissing) {
        env.emplace_back("XDG_CONFIG_HOME", config_dir().string());
    }
    return env;
}

fs::path TempHome::next_log_prefix() {
    return root_ / "logs" / ("app-" + std::to_string(++runs_));
}

}  // namespace halvik::e2e
