/*
 * Decodes the image once and scales that result to six square sizes; input that does not decode
 * gives an empty list.
 */
#include "shell/gtk4/window_icon.h"

#include "shell/dbus/tray_image.h"

namespace halvik::shell {

std::vector<GObjectPtr<GdkPixbuf>> window_icons(const std::string& icon_png) {
    std::vector<GObjectPtr<GdkPixbuf>> icons;
    const auto decoded = decode_app_image(icon_png);
    if (!decoded) return icons;
    // The scaler returns null when memory runs out, so an entry can be null; x11_set_icon skips
    // those.
    for (const int size : {16, 32, 48, 64, 128, 256})
        icons.push_back(GObjectPtr<GdkPixbuf>::adopt(
            gdk_pixbuf_scale_simple(decoded.get(), size, size, GDK_INTERP_BILINEAR)));
    return icons;
}

}  // namespace halvik::shell
