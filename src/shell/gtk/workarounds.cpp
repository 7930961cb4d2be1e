/*
 * Turns off keybinder's cooked accelerator handling for the whole process.
 */
#include "shell/gtk/workarounds.h"

#include <keybinder.h>

namespace halvik::shell::workarounds {

void report_shifted_shortcuts() {
    keybinder_set_use_cooked_accelerators(FALSE);
}

}  // namespace halvik::shell::workarounds
