#include "shell/gtk4/x11.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

#include "glib/callbacks.h"

#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>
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

guint32 x11_server_time(GdkSurface* surface) {
#ifdef GDK_WINDOWING_X11
    if (surface != nullptr && GDK_IS_X11_SURFACE(surface)) return gdk_x11_get_server_time(surface);
#else
    (void)surface;
#endif
    return GDK_CURRENT_TIME;
}

#ifdef GDK_WINDOWING_X11
namespace {

bool is_x11_surface(GdkSurface* surface) {
    return surface != nullptr && GDK_IS_X11_SURFACE(surface);
}

// The window the window manager reparented `window` into (its frame), or `window` itself.
Window frame_of(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window current = window;
    while (XQueryTree(display, current, &root, &parent, &children, &count) != 0) {
        if (children != nullptr) XFree(children);
        if (parent == 0 || parent == root) return current;
        current = parent;
    }
    return window;
}

// Asks the window manager `message` about `window`, as EWMH has clients ask: a client message to
// the root window.
void ask_window_manager(GdkDisplay* gdk_display, Window window, const char* message,
                        const std::array<long, 5>& data) {
    Display* display = gdk_x11_display_get_xdisplay(gdk_display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(gdk_display, message);
    event.xclient.format = 32;
    std::copy(data.begin(), data.end(), std::begin(event.xclient.data.l));
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

}  // namespace
#endif

std::optional<PhysicalPosition> x11_frame_position(GdkSurface* surface) {
#ifdef GDK_WINDOWING_X11
    if (!is_x11_surface(surface)) return std::nullopt;
    GdkDisplay* gdk_display = gdk_surface_get_display(surface);
    Display* display = gdk_x11_display_get_xdisplay(gdk_display);
    // The frame may go at any time (the window manager withdraws the window): a request about
    // a window that is gone fails harmlessly inside the trap.
    gdk_x11_display_error_trap_push(gdk_display);
    const Window frame = frame_of(display, gdk_x11_surface_get_xid(surface));
    Window child = 0;
    int root_x = 0;
    int root_y = 0;
    const bool translated = XTranslateCoordinates(display, frame, DefaultRootWindow(display), 0, 0,
                                                  &root_x, &root_y, &child) != 0;
    if (gdk_x11_display_error_trap_pop(gdk_display) != 0 || !translated) return std::nullopt;
    return PhysicalPosition{root_x, root_y};
#else
    (void)surface;
    return std::nullopt;
#endif
}

void x11_move(GdkSurface* surface, PhysicalPosition position) {
#ifdef GDK_WINDOWING_X11
    if (!is_x11_surface(surface)) return;
    GdkDisplay* gdk_display = gdk_surface_get_display(surface);
    Display* display = gdk_x11_display_get_xdisplay(gdk_display);
    // Asked of the window manager as pagers ask it (EWMH _NET_MOVERESIZE_WINDOW): with
    // NorthWest gravity the position is the frame's corner. A plain move of the client window
    // is what is left where the window manager does not offer it.
    const Window window = gdk_x11_surface_get_xid(surface);
    gdk_x11_display_error_trap_push(gdk_display);
    if (gdk_x11_screen_supports_net_wm_hint(gdk_x11_display_get_screen(gdk_display),
                                            "_NET_MOVERESIZE_WINDOW")) {
        // NorthWest gravity, x and y given, from an application.
        ask_window_manager(
            gdk_display, window, "_NET_MOVERESIZE_WINDOW",
            {NorthWestGravity | 1L << 8 | 1L << 9 | 1L << 12, position.x, position.y, 0, 0});
    } else {
        XMoveWindow(display, window, position.x, position.y);
    }
    XFlush(display);
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
#else
    (void)surface;
    (void)position;
#endif
}

GdkRectangle monitor_work_area(GdkMonitor* monitor) {
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_MONITOR(monitor)) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gdk_x11_monitor_get_workarea(monitor, &area);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
#endif
    return area;
}

gulong x11_watch_configures(GdkSurface* surface,
                            std::function<void(std::optional<PhysicalPosition>)> moved,
                            std::function<void()> framed, std::function<void()> mapped) {
#ifdef GDK_WINDOWING_X11
    if (!is_x11_surface(surface)) return 0;
    const Window window = gdk_x11_surface_get_xid(surface);
    return connect_signal<gboolean(GdkX11Display*, gpointer)>(
        gdk_surface_get_display(surface), "xevent",
        [window, moved = std::move(moved), framed = std::move(framed), mapped = std::move(mapped)](
            GdkX11Display* x11_display, gpointer data) -> gboolean {
            const auto* event = static_cast<const XEvent*>(data);
            if (event->type == ReparentNotify && event->xreparent.window == window &&
                event->xreparent.parent != DefaultRootWindow(event->xreparent.display))
                framed();
            if (event->type == MapNotify && event->xmap.window == window) mapped();
            if (event->type != ConfigureNotify) return FALSE;
            const XConfigureEvent& configure = event->xconfigure;
            if (configure.window == window) {
                moved(std::nullopt);
                return FALSE;
            }
            // The frame's own reports (x11_watch_frame) give its corner on the root window as
            // it was then: read later, two quick moves would look like one, and the position
            // before the last move would be lost. A move of the frame alone reaches the client
            // only if the window manager tells it.
            if (configure.event != configure.window) return FALSE;
            // The window may have gone meanwhile: asking after it then fails harmlessly.
            gdk_x11_display_error_trap_push(GDK_DISPLAY(x11_display));
            const bool of_frame = frame_of(configure.display, window) == configure.window;
            gdk_x11_display_error_trap_pop_ignored(GDK_DISPLAY(x11_display));
            if (of_frame) moved(PhysicalPosition{configure.x, configure.y});
            return FALSE;
        });
#else
    (void)surface;
    (void)moved;
    (void)framed;
    (void)mapped;
    return 0;
#endif
}

void x11_watch_frame(GdkSurface* surface) {
#ifdef GDK_WINDOWING_X11
    if (!is_x11_surface(surface)) return;
    GdkDisplay* gdk_display = gdk_surface_get_display(surface);
    Display* display = gdk_x11_display_get_xdisplay(gdk_display);
    const Window window = gdk_x11_surface_get_xid(surface);
    gdk_x11_display_error_trap_push(gdk_display);
    const Window frame = frame_of(display, window);
    XWindowAttributes attributes;
    if (frame != window && XGetWindowAttributes(display, frame, &attributes) != 0)
        XSelectInput(display, frame, attributes.your_event_mask | StructureNotifyMask);
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
#else
    (void)surface;
#endif
}

}  // namespace halvik::shell

namespace halvik::shell {

void x11_set_program_class(GdkDisplay* display, const char* program_class) {
#ifdef GDK_WINDOWING_X11
    if (display_is_x11(display)) gdk_x11_display_set_program_class(display, program_class);
#else
    (void)display;
    (void)program_class;
#endif
}

}  // namespace halvik::shell

namespace halvik::shell {

void x11_keep_stacked(GdkSurface* surface, bool above, bool below) {
#ifdef GDK_WINDOWING_X11
    if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return;
    GdkDisplay* gdk_display = gdk_surface_get_display(surface);
    Display* display = gdk_x11_display_get_xdisplay(gdk_display);
    const auto send = [&](const char* state, bool on) {
        // _NET_WM_STATE_ADD or _REMOVE, asked by a normal application.
        ask_window_manager(
            gdk_display, gdk_x11_surface_get_xid(surface), "_NET_WM_STATE",
            {on ? 1L : 0L,
             static_cast<long>(gdk_x11_get_xatom_by_name_for_display(gdk_display, state)), 0, 1,
             0});
    };
    send("_NET_WM_STATE_ABOVE", above);
    send("_NET_WM_STATE_BELOW", below);
    XFlush(display);
#else
    (void)surface;
    (void)above;
    (void)below;
#endif
}

}  // namespace halvik::shell

namespace halvik::shell {

void x11_set_icon(GdkSurface* surface, const std::vector<GObjectPtr<GdkPixbuf>>& icons) {
#ifdef GDK_WINDOWING_X11
    if (surface == nullptr || !GDK_IS_X11_SURFACE(surface) || icons.empty()) return;
    // Each image as its width, height and rows of ARGB pixels, one a CARDINAL (a long to Xlib).
    std::vector<unsigned long> data;
    for (const auto& icon : icons) {
        GdkPixbuf* pixbuf = icon.get();
        if (pixbuf == nullptr) continue;
        const int width = gdk_pixbuf_get_width(pixbuf);
        const int height = gdk_pixbuf_get_height(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        const int channels = gdk_pixbuf_get_n_channels(pixbuf);
        const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
        const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
        data.push_back(static_cast<unsigned long>(width));
        data.push_back(static_cast<unsigned long>(height));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const guchar* p = pixels + static_cast<std::ptrdiff_t>(y) * stride +
                                  static_cast<std::ptrdiff_t>(x) * channels;
                const unsigned long a = alpha ? p[3] : 0xff;
                data.push_back(a << 24 | static_cast<unsigned long>(p[0]) << 16 |
                               static_cast<unsigned long>(p[1]) << 8 | p[2]);
            }
        }
    }
    GdkDisplay* gdk_display = gdk_surface_get_display(surface);
    Display* display = gdk_x11_display_get_xdisplay(gdk_display);
    gdk_x11_display_error_trap_push(gdk_display);
    XChangeProperty(display, gdk_x11_surface_get_xid(surface),
                    gdk_x11_get_xatom_by_name_for_display(gdk_display, "_NET_WM_ICON"), XA_CARDINAL,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                    static_cast<int>(data.size()));
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
#else
    (void)surface;
    (void)icons;
#endif
}

}  // namespace halvik::shell
