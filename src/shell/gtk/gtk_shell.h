// The GTK 3 + WebKitGTK backend: the event loop, the web context every window shares and the
// desktop's services. It reaches the shared shell only through BackendHost. Only files in
// src/shell/gtk include this.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "glib/gobject_ptr.h"
#include "shell/backend.h"
#include "shell/backend_host.h"
#include "shell/dbus/desktop_session.h"
#include "shell/gtk/global_shortcut.h"
#include "shell/webkit/web_tuning.h"

namespace halvik::shell {

class Tray;

class GtkShell final : public Backend {
  public:
    // Starts GTK, the web context and the desktop's services for `host`.
    static Result<std::unique_ptr<GtkShell>> start(BackendHost& host);
    ~GtkShell() override;
    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    void post(std::function<void()> work) override;
    std::unique_ptr<Scheduled> run_at(std::chrono::steady_clock::time_point when,
                                      std::function<void()> work) override;
    void run() override;
    void quit() override;
    Result<std::unique_ptr<NativeWindow>> create_window(const WindowSpec& window_spec) override;
    Status register_global_shortcut(const Accelerator& accelerator,
                                    std::string_view accelerator_text,
                                    std::function<void()> handler) override;
    void open_externally(const std::string& url, std::function<void(Status)> done) override;
    bool has_way_back() const override;
    WaysBack ways_back() const override;
    void navigation_cookie_header(const std::string& url, const std::string& page,
                                  std::function<void(Result<std::string>)> done) override;

    BackendHost& host() const { return host_; }
    const ShellContext& context() const { return host_.context(); }
    WebKitWebContext* web_context() const { return web_context_.get(); }
    // How pages render here: software or the GPU, chosen at start, turned to software when a
    // page dies starting on the GPU.
    RenderingState& rendering() { return rendering_; }
    // The unread count of the page's title on the dock's entry; null without a session bus.
    LauncherEntry* launcher_entry() const { return session_->launcher_entry(); }

  private:
    explicit GtkShell(BackendHost& host);

    BackendHost& host_;
    BoxedPtr<GMainLoop> loop_;
    GObjectPtr<WebKitWebContext> web_context_;
    RenderingState rendering_;
    std::unique_ptr<Tray> tray_;
    std::unique_ptr<DesktopSession> session_;
    GlobalShortcuts shortcuts_;
};

}  // namespace halvik::shell
