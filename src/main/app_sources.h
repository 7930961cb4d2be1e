// What a build of the application carries: its two documents and its packaged assets.
#pragma once

#include <string>

#include "util/asset_source.h"

namespace halvik {

struct AppSources {
    std::string app_document;
    std::string shell_settings_document;
    AssetSource assets = AssetSource::none();
    std::string tray_icon_png;
};

}  // namespace halvik
