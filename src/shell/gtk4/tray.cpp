#include "shell/gtk4/tray.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <utility>

#include "glib/callbacks.h"
#include "shell/backend_host.h"
#include "shell/dbus/dbus_menu.h"
#include "shell/dbus/status_notifier_item.h"
#include "shell/dbus/status_notifier_watcher.h"

namespace halvik::shell {

namespace {

constexpr const char* kMenuPath = "/StatusNotifierItem/Menu";

}  // namespace

Tray::Tray(BackendHost& host, GDBusConnection* bus, const TrayDescription& tray) : host_(host) {
    if (bus == nullptr) return;
    const ShellContext& context = host_.context();
    auto menu = DbusMenu::export_on(bus, kMenuPath, tray.items,
                                    gtk_widget_get_default_direction() == GTK_TEXT_DIR_RTL,
                                    [this](const TrayMenuItem& item) {
                                        deliver({TrayEvent::Kind::MenuItemClick, item.id});
                                    });
    auto item = StatusNotifierItem::export_on(
        bus, {context.bundle_identifier, context.product_name, kMenuPath, context.tray_icon_png},
        [this] {
            deliver({TrayEvent::Kind::LeftClick, {}});
        });
    if (!menu || !item) {
        std::fprintf(stderr, "No tray icon on the session bus: %s\n",
                     (menu ? item.error() : menu.error()).c_str());
        return;
    }
    menu_ = std::move(menu.value());
    item_ = std::move(item.value());
    // Registered by the connection's own name, which every watcher takes: the item is at the
    // path they assume for it. Without a watcher there is no tray to wait for on GTK 4.
    watcher_ = std::make_unique<StatusNotifierWatcher>(bus, g_dbus_connection_get_unique_name(bus),
                                                       [](bool) {});
}

Tray::~Tray() = default;

bool Tray::registered() const {
    return watcher_ && watcher_->registered();
}

void Tray::deliver(TrayEvent event) const {
    // After the panel has its answer, and never inside a D-Bus handler: Quit ends the process
    // at once.
    post_to_loop([&host = host_, event = std::move(event)] { host.tray_event(event); });
}

}  // namespace halvik::shell
