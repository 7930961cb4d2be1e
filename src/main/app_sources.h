// What a build of the application carries: its two documents, its packaged assets, its icon and
// its identity.
#pragma once

#include <string>

#include "util/files/asset_source.h"

namespace halvik {

struct AppSources {
    std::string app_document;
    std::string shell_settings_document;
    AssetSource assets = AssetSource::none();
    std::string tray_icon_png;
    std::string bundle_identifier = HALVIK_BUNDLE_IDENTIFIER;
};

}  // namespace halvik
