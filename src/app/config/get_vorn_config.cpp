/*
 * Turns the two JSON documents of an AppDocuments into typed settings, the application document
 * first, so when both are faulty only that one's fault is reported.
 */
#include "app/config/get_vorn_config.h"

#include "util/fatal.h"

namespace halvik {

std::pair<VornConfig, ShellSettings> get_vorn_config(const AppDocuments& documents) {
    Result<VornConfig> config = read_vorn_config(documents.app_document);
    if (!config) fatal("Failed to parse vorn config", config.error());
    Result<ShellSettings> settings = read_shell_settings(documents.shell_settings_document);
    if (!settings) fatal("Failed to parse shell settings", settings.error());
    return {std::move(config).value(), std::move(settings).value()};
}

}  // namespace halvik
