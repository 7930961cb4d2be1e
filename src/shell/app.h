// The running application: the event loop on the main thread, the windows by label, the worker
// pool for page-command bodies, the services and the way out.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/context.h"
#include "shell/window.h"
#include "shell/window_spec.h"
#include "util/desktop/login_start.h"
#include "util/result.h"
#include "util/worker_pool.h"

namespace halvik::shell {

class Service;
struct AppCore;

class App {
  public:
    explicit App(std::unique_ptr<AppCore> core);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    const ShellContext& context() const;

    // Builds a window on the loop thread. Services' window-ready hooks run before it returns.
    Result<Window> build_window(WindowSpec window_spec);
    std::optional<Window> get_window(std::string_view label);
    Service* service(std::string_view name);

    // Queues `work` to the event loop from any thread. Work queued from one thread runs in the
    // order it was queued.
    void post(std::function<void()> work);
    bool on_loop_thread() const;
    WorkerPool& workers();

    // Registers a system-wide shortcut in accelerator notation ("CmdOrControl+Shift+A").
    Status register_global_shortcut(std::string_view accelerator, std::function<void()> handler);

    // Sends an event to the top document of a window, where it listens for `event` (payload:
    // JSON text), when that document may use the bridge or has the origin `also_to_origin`.
    // Otherwise it is dropped: a document of another origin never sees it.
    void emit(std::string_view window_label, std::string_view event, std::string payload_json,
              std::string also_to_origin = {});

    // The Cookie header value the web view would send with a top-level GET navigation to `url`
    // started by the page at `page` (a link the page's user followed): the cookies its store
    // holds for `url` by the browser's rules (HttpOnly ones too, as this is not a page's
    // script), SameSite=Strict ones only when the navigation is same-site; empty when none is
    // sent. For worker threads: the store answers on the loop, and the caller waits for it; on
    // the loop thread it fails rather than wait for itself. The header is a credential: callers
    // never log it.
    Result<std::string> navigation_cookie_header(const std::string& url, const std::string& page);

    // Whether a window taken off the screen can be brought back other than by starting the
    // application again (a tray icon the desktop shows, or a working activation shortcut).
    // Loop thread only.
    bool has_way_back() const;
    // What could bring a hidden window back, as far as the desktop has answered (see
    // util/desktop/login_start.h). Loop thread only.
    WaysBack ways_back() const;
    // Runs `work` on the loop once `delay` has passed. Loop thread only.
    void post_after(std::chrono::milliseconds delay, std::function<void()> work);

    // Runs the services' exit hooks, then ends the event loop; Builder::run returns `code`.
    void exit(int code);

    // The shared shell's own state; for src/shell only.
    AppCore& core() { return *core_; }

  private:
    std::unique_ptr<AppCore> core_;
};

}  // namespace halvik::shell
