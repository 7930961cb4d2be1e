#include "shell/gtk/status_icon.h"

#include <utility>

#include "glib/callbacks.h"
#include "shell/dbus/tray_image.h"
#include "shell/gtk/x11.h"
#include "shell/icon_pixmap.h"

namespace halvik::shell {

// GtkStatusIcon is deprecated in GTK 3 with no successor in it: it is the XEmbed tray protocol,
// which is what such a panel speaks.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

StatusIcon::StatusIcon(std::vector<TrayMenuItem> items, Actions actions)
    : items_(std::move(items)), actions_(std::move(actions)) {}

std::unique_ptr<StatusIcon> StatusIcon::create(const std::string& icon_png,
                                               const std::string& title,
                                               std::vector<TrayMenuItem> items, Actions actions) {
    if (!display_is_x11(gdk_display_get_default())) return nullptr;
    std::unique_ptr<StatusIcon> status(new StatusIcon(std::move(items), std::move(actions)));
    // The icon keeps its picture for as long as it shows; tray slots are small.
    const int size = kIconPixmapSizes.back();
    GObjectPtr<GdkPixbuf> image;
    if (const auto decoded = decode_app_image(icon_png))
        image = GObjectPtr<GdkPixbuf>::adopt(
            gdk_pixbuf_scale_simple(decoded.get(), size, size, GDK_INTERP_BILINEAR));
    GtkStatusIcon* icon = image ? gtk_status_icon_new_from_pixbuf(image.get())
                                : gtk_status_icon_new_from_icon_name("application-x-executable");
    status->icon_ = GObjectPtr<GObject>::adopt(G_OBJECT(icon));
    gtk_status_icon_set_title(icon, title.c_str());
    gtk_status_icon_set_tooltip_text(icon, title.c_str());
    StatusIcon* self = status.get();
    self->handlers_[0] = connect_signal<void(GtkStatusIcon*)>(
        icon, "activate", [self](GtkStatusIcon*) { self->actions_.activated(); });
    self->handlers_[1] = connect_signal<void(GtkStatusIcon*, guint, guint)>(
        icon, "popup-menu", [self](GtkStatusIcon*, guint, guint) { self->pop_up_menu(); });
    return status;
}

StatusIcon::~StatusIcon() {
    // The handlers point here, and GTK may hold the icon a little longer.
    for (const gulong handler : handlers_) g_signal_handler_disconnect(icon_.get(), handler);
    gtk_status_icon_set_visible(GTK_STATUS_ICON(icon_.get()), FALSE);
    if (menu_) gtk_widget_destroy(menu_.get());
}

void StatusIcon::pop_up_menu() {
    if (!menu_) {
        GtkWidget* menu = gtk_menu_new();
        menu_ = GObjectPtr<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(menu)));
        for (const auto& item : items_) {
            GtkWidget* entry = gtk_menu_item_new_with_label(item.title.c_str());
            connect_signal<void(GtkMenuItem*)>(
                entry, "activate",
                [self = this, item](GtkMenuItem*) { self->actions_.clicked(item); });
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
        }
        gtk_widget_show_all(menu);
    }
    // Placed at the pointer of the click that opened it (GTK's current event).
    gtk_menu_popup_at_pointer(GTK_MENU(menu_.get()), nullptr);
}

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace halvik::shell
