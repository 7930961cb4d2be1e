#include "shell/gtk/web_tuning.h"

#include <cstdlib>

namespace halvik::shell {

void tune_web_settings(WebKitSettings* settings) {
    // Pages render in software. Accelerated compositing brings a GL driver into both the UI and
    // the web process; where that driver renders on the CPU (llvmpipe: virtual desktops, many
    // machines without a GPU driver) it cost about a third of the whole process tree's memory
    // and made drawing on the whiteboard slower, not faster (bench/goals.sh).
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

void tune_web_environment() {
    // With pages rendered in software WebKit never composites through its DMA-BUF renderer, yet
    // it sets that renderer up all the same: a GL display and its driver in this process, about
    // 3.4 MiB of it (bench/goals.sh). Turned off, nothing else changes. A value the user has set
    // is kept.
    ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

}  // namespace halvik::shell
