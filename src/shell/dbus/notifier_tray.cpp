#include "shell/dbus/notifier_tray.h"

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

std::unique_ptr<NotifierTray> NotifierTray::export_on(BackendHost& host, GDBusConnection* bus,
                                                      const TrayDescription& tray,
                                                      bool right_to_left,
                                                      std::function<void(bool)> item_taken) {
    const ShellContext& context = host.context();
    auto menu = DbusMenu::export_on(
        bus, kMenuPath, tray.items, right_to_left, [&host](const TrayMenuItem& item) {
            deliver_tray_event(host, {TrayEvent::Kind::MenuItemClick, item.id});
        });
    auto item = StatusNotifierItem::export_on(
        bus, {context.bundle_identifier, context.product_name, kMenuPath, context.tray_icon_png},
        [&host] {
            deliver_tray_event(host, {TrayEvent::Kind::LeftClick, {}});
        });
    if (!menu || !item) {
        std::fprintf(stderr, "No tray icon on the session bus: %s\n",
                     (menu ? item.error() : menu.error()).c_str());
        return nullptr;
    }
    std::unique_ptr<NotifierTray> notifier(new NotifierTray());
    notifier->menu_ = std::move(menu.value());
    notifier->item_ = std::move(item.value());
    // Registered by the connection's own name, which every watcher takes: the item is at the
    // path they assume for it.
    notifier->watcher_ = std::make_unique<StatusNotifierWatcher>(
        bus, g_dbus_connection_get_unique_name(bus), std::move(item_taken));
    return notifier;
}

NotifierTray::~NotifierTray() = default;

bool NotifierTray::registered() const {
    return watcher_ && watcher_->registered();
}

void deliver_tray_event(BackendHost& host, TrayEvent event) {
    post_to_loop([&host, event = std::move(event)] { host.tray_event(event); });
}

}  // namespace halvik::shell
