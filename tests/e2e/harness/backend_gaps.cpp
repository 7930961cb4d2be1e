/*
 * Maps each gap to the reason a test prints when it skips. The backend's name comes from the
 * environment, or else from the build's definition, and only "gtk4" has gaps; any other name gives
 * nullopt, so the tests run.
 */
#include "harness/backend_gaps.h"

#include <cstdlib>
#include <string_view>

namespace halvik::e2e {

namespace {

std::string_view backend_under_test() {
    const char* named = std::getenv("HALVIK_TEST_APP_BACKEND");
    // A variable that is set but empty counts as unset and falls back to the built-in name.
    return named != nullptr && *named != '\0' ? named : HALVIK_SHELL_BACKEND;
}

}  // namespace

std::optional<std::string> backend_gap(BackendGap gap) {
    if (backend_under_test() != "gtk4") return std::nullopt;
    // Without a default label, compilers can warn when a new enumerator has no reason here. The
    // return after the switch covers values outside the enumeration.
    switch (gap) {
        case BackendGap::XEmbedTrayIcon:
            return "GTK 4 has no XEmbed status icon (GtkStatusIcon and GtkPlug are gone): the "
                   "gtk4 backend's tray is the StatusNotifierItem only";
        case BackendGap::AccessibleDialogs:
            return "GTK 4.8's own AT-SPI (Debian 12) does not report a dialog opened later as "
                   "showing, names buttons with their mnemonic text (\"_OK OK\") and gives no "
                   "text of entry fields";
        case BackendGap::AccessiblePopupMenus:
            return "GTK 4's context menu is a popover inside the main window's accessible tree, "
                   "not a menu window of its own, and GTK 4.8 does not report it as showing";
        case BackendGap::PagesWithoutSandbox:
            return "WebKitGTK 6.0 has no switch for its sandbox and ends the application when "
                   "bubblewrap fails, so the gtk4 backend stops start-up where it cannot start";
        case BackendGap::DoubleClickAcrossMove:
            return "GTK 4 resets the web view's click gesture when the window manager takes the "
                   "pointer for a move, so WebKitGTK 6.0 counts the next press as a first click";
    }
    return std::nullopt;
}

}  // namespace halvik::e2e
