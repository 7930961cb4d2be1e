// The GTK 3 + WebKitGTK 4.1 backend: GTK's windows on the shared loop, web engine and desktop
// services (webkit_backend.h), keybinder's grab on X11 and an old-style tray icon where no panel
// takes the tray's item. It reaches the shared shell only through BackendHost. Only files in
// src/shell/gtk include this.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "shell/webkit/webkit_backend.h"

namespace halvik::shell {

class StatusIcon;

class GtkShell final : public WebKitBackend {
  public:
    // Starts GTK, the web context and the desktop's services for `host`.
    static Result<std::unique_ptr<GtkShell>> start(BackendHost& host);
    ~GtkShell() override;

    Result<std::unique_ptr<NativeWindow>> create_window(const WindowSpec& window_spec) override;

  private:
    GtkShell(BackendHost& host, WebEngine engine, std::unique_ptr<DesktopSession> session);
    void tray_item_taken(bool taken) override;
    bool old_style_tray_docks() const override;

    std::unique_ptr<StatusIcon> old_style_icon_;  // while no panel has the tray's item
};

}  // namespace halvik::shell
