#include "shell/way_back.h"

#include "shell/app.h"
#include "shell/app_state.h"

namespace halvik::shell {

bool has_way_back(App& app) {
    const AppState& state = app.state();
    // keybinder's grabs are kept only once they are in place.
    if (!state.shortcut_handlers.empty()) return true;
    if (state.portal_shortcuts && state.portal_shortcuts->working()) return true;
    if (state.tray_indicator) {
        // Registered with a StatusNotifierItem host; appindicator's own fallback (an XEmbed
        // icon) shows nowhere on a Wayland desktop, so it does not count.
        gboolean connected = FALSE;
        g_object_get(state.tray_indicator.get(), "connected", &connected, nullptr);
        if (connected) return true;
    }
    return false;
}

}  // namespace halvik::shell
