// What the shared shell keeps for the running application, whatever the backend. Only the shared
// files of src/shell include this: a backend reaches the shell through BackendHost.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/backend.h"
#include "shell/builder.h"
#include "shell/commands.h"
#include "shell/context.h"
#include "shell/default_menu.h"
#include "shell/native_window.h"
#include "shell/service.h"
#include "shell/shell_host.h"
#include "util/worker_pool.h"

namespace halvik::shell {

class App;

struct AppCore {
    ShellContext context;
    App* app = nullptr;
    std::thread::id loop_thread;
    int exit_code = 0;
    bool exiting = false;

    std::vector<std::unique_ptr<Service>> services;
    CommandTable commands;  // the application's own page commands
    WindowEventCallback window_event_callback;
    DownloadHandler download_handler;
    std::vector<WindowKey> window_keys;
    // Work App::post_after waits to run; each drops its own handle when it runs.
    std::list<std::unique_ptr<Scheduled>> delayed_work;
    std::optional<TrayDescription> tray;
    TrayEventCallback tray_callback;
    std::function<void(App&)> reopen_callback;

    std::map<std::string, std::unique_ptr<NativeWindow>, std::less<>> windows;
    // Command bodies; created on first use so a run without page commands starts no thread.
    std::unique_ptr<WorkerPool> workers;
    // What the backend reaches the shell through.
    std::unique_ptr<ShellHost> host;
    // Declared last, so it goes first: the native side may still refer to the rest.
    std::unique_ptr<Backend> backend;

    NativeWindow* find_window(std::string_view label) const {
        const auto found = windows.find(label);
        return found == windows.end() ? nullptr : found->second.get();
    }
    // The label of `window`, or "" when it is none of ours.
    std::string label_of(const NativeWindow* window) const;

    // Hands a window's event to the services, then to the application's callback.
    void notify(std::string_view label, const WindowEvent& event);
    // The window answers one of the menu's window-level keys (close, quit, minimise, full
    // screen). False when the action is not one a window answers.
    bool perform_window_action(std::string_view label, MenuAction action);
    // The window is gone: its handle is dropped once the loop is back, so no caller up the stack
    // is left with a dangling window.
    void forget_window(std::string_view label);
};

}  // namespace halvik::shell
