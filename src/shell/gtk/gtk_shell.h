// The GTK 3 + WebKitGTK backend: the event loop, the web context every window shares and the
// desktop's services. Only files in src/shell/gtk include this.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_core.h"
#include "shell/backend.h"
#include "shell/byte_uploads.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/loop_timer.h"
#include "shell/gtk/portal_shortcuts.h"
#include "shell/gtk/web_tuning.h"

namespace halvik::shell {

class LauncherEntry;
class NotificationClicks;
class Tray;
class WebWindow;

class GtkShell final : public Backend {
  public:
    explicit GtkShell(AppCore& core);
    ~GtkShell() override;
    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    void post(std::function<void()> work) override;
    void run() override;
    void quit() override;
    Result<std::unique_ptr<NativeWindow>> create_window(const WindowSpec& window_spec) override;
    Status register_global_shortcut(const Accelerator& accelerator,
                                    std::string_view accelerator_text,
                                    std::function<void()> handler) override;
    void open_externally(const std::string& url, std::function<void(Status)> done) override;
    bool has_way_back() const override;
    WaysBack ways_back() const override;
    void post_after(std::chrono::milliseconds delay, std::function<void()> work) override;

    // The window labelled `label`, or null.
    WebWindow* window(std::string_view label) const;
    // The window showing `view`, or null.
    WebWindow* window_showing(WebKitWebView* view) const;
    // The label of the window showing `view`; "" when none does.
    std::string label_showing(WebKitWebView* view) const;

    AppCore& core;
    BoxedPtr<GMainLoop> loop;
    GObjectPtr<WebKitWebContext> web_context;
    // How pages render here: software or the GPU, chosen at start.
    RenderingState rendering;
    // Origins whose pages may show notifications without asking: the granted pages'.
    std::vector<std::string> notification_origins;
    // Clicks on the process's notifications bring the application back.
    std::unique_ptr<NotificationClicks> notification_clicks;
    // The unread count of the page's title on the dock's entry.
    std::unique_ptr<LauncherEntry> launcher_entry;
    std::unique_ptr<Tray> tray;
    GObjectPtr<GApplication> single_instance;
    GObjectPtr<GDBusConnection> session_bus;
    // Large byte arrays of page calls, posted by the relay to the upload scheme.
    ByteUploads uploads{random_upload_secret(), core.upload_spool_directory};
    // Drops the uploads that wait too long when they are due.
    LoopTimer upload_expiry;

    bool keybinder_ready = false;
    bool told_shortcuts_unavailable = false;
    std::vector<std::unique_ptr<std::function<void()>>> shortcut_handlers;
    std::unique_ptr<PortalShortcuts> portal_shortcuts;  // off X11
};

// The backend as the shell's GTK files reach it.
GtkShell& gtk_shell(AppCore& core);

}  // namespace halvik::shell
