// WebKit's settings for a window that shows one application and nothing else.
#pragma once

#include <webkit2/webkit2.h>

namespace halvik::shell {

void tune_web_settings(WebKitSettings* settings);

}  // namespace halvik::shell
