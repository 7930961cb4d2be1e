// Downloads the web view starts by itself, saved like the page's own: into the Downloads
// directory under a name that overwrites nothing, with the same notices, and nothing left behind
// when they fail.
#pragma once

#include "shell/builder.h"

namespace halvik {

shell::DownloadHandler web_view_download_handler();

}  // namespace halvik
