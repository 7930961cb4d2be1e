// The GTK 4 + WebKitGTK 6.0 backend: GTK 4's windows on the shared loop, web engine and desktop
// services (webkit_backend.h), with a key grab of its own on X11 (keybinder has no GTK 4 form).
// GTK 4 has no XEmbed status icon: the tray is its item on the session bus only. It reaches the
// shared shell only through BackendHost. Only files in src/shell/gtk4 include this.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "glib/gobject_ptr.h"
#include "shell/webkit/webkit_backend.h"

namespace halvik::shell {

class Gtk4Shell final : public WebKitBackend {
  public:
    // Starts GTK, the web context and the desktop's services for `host`.
    static Result<std::unique_ptr<Gtk4Shell>> start(BackendHost& host);
    ~Gtk4Shell() override;

    Result<std::unique_ptr<NativeWindow>> create_window(const WindowSpec& window_spec) override;

    // The application's image at the sizes window managers pick from.
    const std::vector<GObjectPtr<GdkPixbuf>>& window_icons() const { return window_icons_; }

  private:
    Gtk4Shell(BackendHost& host, WebEngine engine, std::unique_ptr<DesktopSession> session);

    std::vector<GObjectPtr<GdkPixbuf>> window_icons_;
};

}  // namespace halvik::shell
