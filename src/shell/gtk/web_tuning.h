// WebKit's settings for a window that shows one application and nothing else.
#pragma once

#include <webkit2/webkit2.h>

namespace halvik::shell {

void tune_web_settings(WebKitSettings* settings);

// What WebKit reads from the environment, for the same window. Called before GTK or WebKit
// start, while the process has no other thread.
void tune_web_environment();

}  // namespace halvik::shell
