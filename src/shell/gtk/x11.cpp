#include "shell/gtk/x11.h"

#ifdef GDK_WINDOWING_X11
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
    if (window != nullptr && GDK_IS_X11_WINDOW(window)) return gdk_x11_get_server_time(window);
#else
    (void)window;
#endif
    return GDK_CURRENT_TIME;
}

}  // namespace halvik::shell
