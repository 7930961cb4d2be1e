/*
 * Answers X11 questions about GDK's displays and windows, checking the backend at build time and
 * again at run time. Off X11 each function gives a neutral answer, so callers need no check first.
 */
#include "shell/gtk/x11.h"

#include <string>

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

namespace halvik::shell {

bool display_is_x11(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
    return display != nullptr && GDK_IS_X11_DISPLAY(display);
#else
    (void)display;
    return false;
#endif
}

guint32 x11_server_time(GdkWindow* window) {
#ifdef GDK_WINDOWING_X11
    // Waits for a round trip to the X server.
    if (window != nullptr && GDK_IS_X11_WINDOW(window)) return gdk_x11_get_server_time(window);
#else
    (void)window;
#endif
    return GDK_CURRENT_TIME;
}

bool x11_system_tray_present(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
    if (!display_is_x11(display)) return false;
    GdkScreen* screen = gdk_display_get_default_screen(display);
    // Screen 0 gives "_NET_SYSTEM_TRAY_S0".
    const std::string selection =
        "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
    // A selection nobody owns reports window 0.
    return XGetSelectionOwner(gdk_x11_display_get_xdisplay(display),
                              gdk_x11_get_xatom_by_name_for_display(display, selection.c_str())) !=
           0;
#else
    (void)display;
    return false;
#endif
}

}  // namespace halvik::shell
