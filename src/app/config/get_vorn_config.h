// The two compiled-in documents, read once at start-up.
#pragma once

#include <string_view>
#include <utility>

#include "app/config/shell_settings.h"
#include "app/config/vorn_config.h"

namespace halvik {

struct AppDocuments {
    std::string_view app_document;
    std::string_view shell_settings_document;
};

// Reads both documents; a document that cannot be read ends the program with
// "Failed to parse vorn config: …" or "Failed to parse shell settings: …".
std::pair<VornConfig, ShellSettings> get_vorn_config(const AppDocuments& documents);

}  // namespace halvik
