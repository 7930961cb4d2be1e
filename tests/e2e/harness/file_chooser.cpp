#include "harness/file_chooser.h"
#include "harness/backend_gaps.h"

#include "harness/accessibility.h"
#include "harness/app_windows.h"
#include "harness/poll.h"
#include "harness/x_input.h"

namespace halvik::e2e {

std::string choose_typed_path(pid_t app, const WindowId& chooser, const std::string& path) {
    if (!press_keys("ctrl+l").ok()) return "Ctrl+L could not be pressed";
    if (!type_text(path).ok()) return "the path could not be typed";
    // The chooser reads the typed path as it comes; Return counts once all of it is in. Where
    // the backend's fields cannot be read that way (backend_gaps.h), the Returns below stand
    // for it: each is pressed only while the chooser is still open.
    if (!backend_gap(BackendGap::AccessibleDialogs) &&
        !wait_for_entry_text(app, path, kSettleTimeout))
        return "the chooser's location field never held the typed path";
    // On a busy machine the field's completion may still take the first Return; a user then
    // presses it again.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (!press_keys("Return").ok()) return "Return could not be pressed";
        if (wait_until_closed(chooser, attempt < 3 ? kSettleTimeout / 3 : kSettleTimeout))
            return "";
    }
    return "the chooser stayed open";
}

}  // namespace halvik::e2e
