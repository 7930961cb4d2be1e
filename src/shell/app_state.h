// The shell's private state behind App. Only files in src/shell include this.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/builder.h"
#include "shell/context.h"
#include "shell/default_menu.h"
#include "shell/gobject_ptr.h"
#include "shell/native_window.h"
#include "shell/portal_shortcuts.h"
#include "shell/service.h"
#include "util/worker_pool.h"

namespace halvik::shell {

class App;

struct MainLoopUnref {
    void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};

struct AppState {
    ShellContext context;
    App* app = nullptr;
    std::thread::id loop_thread;
    std::unique_ptr<GMainLoop, MainLoopUnref> loop;
    int exit_code = 0;
    bool exiting = false;

    std::vector<std::unique_ptr<Service>> services;
    InvokeHandler invoke_handler;
    WindowEventCallback window_event_callback;
    DownloadHandler download_handler;
    std::vector<WindowKey> window_keys;
    std::optional<TrayDescription> tray;
    TrayEventCallback tray_callback;

    GObjectPtr<WebKitWebContext> web_context;
    std::vector<std::string> notification_origins;
    GObjectPtr<GObject> tray_indicator;
    GObjectPtr<GApplication> single_instance;
    GObjectPtr<GDBusConnection> session_bus;
    std::map<std::string, std::unique_ptr<NativeWindow>, std::less<>> windows;

    bool keybinder_ready = false;
    bool told_shortcuts_unavailable = false;
    std::vector<std::unique_ptr<std::function<void()>>> shortcut_handlers;
    std::unique_ptr<PortalShortcuts> portal_shortcuts;  // off X11

    // Command bodies; created on first use so a run without page commands starts no thread.
    std::unique_ptr<WorkerPool> workers;

    NativeWindow* find_window(std::string_view label) const {
        const auto found = windows.find(label);
        return found == windows.end() ? nullptr : found->second.get();
    }
};

// Queues work to the default main context; the one mechanism used everywhere so that queued
// calls keep their order.
void post_to_loop(std::function<void()> work);

}  // namespace halvik::shell
