// What a backend on GLib's loop and WebKitGTK is whatever its toolkit: the loop, the web engine,
// the desktop's session, the activation shortcut, the tray's item on the session bus, opening
// addresses elsewhere and the cookie lookup. A toolkit's backend derives from it and adds its
// windows, its way of grabbing keys on X11 and, where it has one, an old-style tray icon.
#pragma once

#include "shell/webkit/webkit_compat.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "glib/gobject_ptr.h"
#include "shell/backend.h"
#include "shell/backend_host.h"
#include "shell/dbus/desktop_session.h"
#include "shell/dbus/global_shortcuts.h"
#include "shell/webkit/web_engine.h"

namespace halvik::shell {

class NotifierTray;

class WebKitBackend : public Backend {
  public:
    ~WebKitBackend() override;
    WebKitBackend(const WebKitBackend&) = delete;
    WebKitBackend& operator=(const WebKitBackend&) = delete;

    void post(std::function<void()> work) override;
    std::unique_ptr<Scheduled> run_at(std::chrono::steady_clock::time_point when,
                                      std::function<void()> work) override;
    void run() override;
    void quit() override;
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
    WebKitWebContext* web_context() const { return engine_.web_context.get(); }
    // How pages render here: software or the GPU, chosen at start, turned to software when a
    // page dies starting on the GPU.
    RenderingState& rendering() { return engine_.rendering; }
    // The unread count of the page's title on the dock's entry; null without a session bus.
    LauncherEntry* launcher_entry() const { return session_->launcher_entry(); }

  protected:
    // `open_grab`: the toolkit's grab of keys for the whole desktop, empty off X11.
    WebKitBackend(BackendHost& host, WebEngine engine, std::unique_ptr<DesktopSession> session,
                  GlobalShortcuts::OpenKeyGrab open_grab);

    // The tray the application describes, if any: its item on the session bus, its menu's
    // text running right to left where `right_to_left`. Called once the toolkit's backend is
    // whole, as it hears of the item through tray_item_taken.
    void start_tray(bool right_to_left);
    // Whether a panel has the tray's item, told at the start and on each change; false where
    // there is no item (no session bus). A toolkit with an old-style icon shows it meanwhile.
    virtual void tray_item_taken(bool /*taken*/) {}
    // Whether an old-style (XEmbed) tray docks the toolkit's own icon.
    virtual bool old_style_tray_docks() const { return false; }

  private:
    BackendHost& host_;
    BoxedPtr<GMainLoop> loop_;
    WebEngine engine_;
    std::unique_ptr<DesktopSession> session_;
    GlobalShortcuts shortcuts_;
    std::unique_ptr<NotifierTray> tray_item_;
};

}  // namespace halvik::shell
