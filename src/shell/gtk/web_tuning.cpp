#include "shell/gtk/web_tuning.h"

namespace halvik::shell {

void tune_web_settings(WebKitSettings* settings) {
    // Pages render in software. Accelerated compositing brings a GL driver into both the UI and
    // the web process; where that driver renders on the CPU (llvmpipe: virtual desktops, many
    // machines without a GPU driver) it cost about a third of the whole process tree's memory
    // and made drawing on the whiteboard slower, not faster (bench/goals.sh).
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace halvik::shell
