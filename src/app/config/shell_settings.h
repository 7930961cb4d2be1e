// The shell's own settings document: who the application is and which pages may use the bridge.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"
#include "util/web/bridge_grant.h"

namespace halvik {

struct ShellSettings {
    struct Security {
        std::optional<std::string> csp;  // null: no Content-Security-Policy is added
        std::vector<RemoteBridgeGrant> remote_bridge_grants;
        bool operator==(const Security&) const = default;
    };
    struct Updater {
        bool active = false;
        bool operator==(const Updater&) const = default;
    };
    struct SystemTray {
        std::string icon_path;
        bool icon_as_template = false;
        bool operator==(const SystemTray&) const = default;
    };
    struct FileSystemApi {
        bool all = false;
        std::vector<std::string> scope;
        bool operator==(const FileSystemApi&) const = default;
    };
    struct PageApi {
        bool all = false;
        FileSystemApi fs;
        bool operator==(const PageApi&) const = default;
    };
    struct Shell {
        Security security;
        Updater updater;
        SystemTray system_tray;
        PageApi page_api;
        bool operator==(const Shell&) const = default;
    };
    struct Package {
        std::string product_name;
        std::string version;
        bool operator==(const Package&) const = default;
    };
    struct Build {
        std::string dist_dir;
        std::string dev_path;
        std::string before_build_command;
        std::string before_dev_command;
        bool with_global_page_api = false;
        bool operator==(const Build&) const = default;
    };

    Shell shell;
    Package package;
    Build build;

    bool operator==(const ShellSettings&) const = default;
};

// Reads the shell settings document. Faults are described with their line and column.
Result<ShellSettings> read_shell_settings(std::string_view document);

}  // namespace halvik
