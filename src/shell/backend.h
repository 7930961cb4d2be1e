// The seam between the shared shell and one native toolkit. A backend owns the event loop, the
// windows' native side and the desktop services (tray, shortcut, single instance, the web view's
// own downloads); the shared shell decides everything else. Exactly one backend is compiled in
// (CMake option HALVIK_SHELL_BACKEND). A backend reaches the shell only through BackendHost
// (shell/backend_host.h).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/native_window.h"
#include "shell/window_spec.h"
#include "util/desktop/accelerator.h"
#include "util/desktop/login_start.h"
#include "util/result.h"

namespace halvik::shell {

class BackendHost;

// Work the loop runs once at a given time; dropping the handle first cancels it. The work may
// drop its own handle while it runs.
class Scheduled {
  public:
    virtual ~Scheduled() = default;
};

class Backend {
  public:
    virtual ~Backend() = default;

    // Queues `work` to the event loop; safe from any thread. Work queued from one thread runs in
    // the order it was queued, and never at once, even on the loop thread.
    virtual void post(std::function<void()> work) = 0;
    // Runs `work` on the loop at `when` (soon when that has passed), unless the handle goes
    // first. Loop thread only.
    virtual std::unique_ptr<Scheduled> run_at(std::chrono::steady_clock::time_point when,
                                              std::function<void()> work) = 0;
    // Runs the event loop until quit() (returns at once when quit() came first).
    virtual void run() = 0;
    virtual void quit() = 0;

    virtual Result<std::unique_ptr<NativeWindow>> create_window(const WindowSpec& window_spec) = 0;
    // A system-wide shortcut; `handler` runs on the loop each time it is pressed. Where the
    // desktop offers no way to have one, the user is told and this still succeeds.
    virtual Status register_global_shortcut(const Accelerator& accelerator,
                                            std::string_view accelerator_text,
                                            std::function<void()> handler) = 0;
    // Opens `url` with the desktop's handler for it; `done` runs on the loop with the outcome.
    virtual void open_externally(const std::string& url, std::function<void(Status)> done) = 0;
    // Whether the user can bring back a window taken off the screen other than by starting the
    // application again: a tray icon the desktop shows, or a working activation shortcut.
    virtual bool has_way_back() const = 0;
    // Every way the desktop offers, as far as it has answered, to bring a hidden window back;
    // for a start at login (an old-style tray counts here: its manager is there to dock the
    // icon).
    virtual WaysBack ways_back() const = 0;

    // The Cookie header value the web view would send with a top-level GET navigation to `url`
    // started by the page at `page` (a link the page's user followed): the cookies its store
    // holds for `url` by the browser's rules (domain, path, secure, expiry; HttpOnly ones too,
    // as this is not a page's script), SameSite=Strict ones only when the navigation is
    // same-site. Empty when none is sent. Asked on the loop; `done` runs on the loop. The header
    // is a credential: it is never logged.
    virtual void navigation_cookie_header(const std::string& url, const std::string& page,
                                          std::function<void(Result<std::string>)> done) = 0;
};

// Starts the compiled-in backend for `host`: connects to the display, claims the single instance
// (another start of the application reaches BackendHost::reopen), the tray and the window icon.
// Fails when there is no display.
Result<std::unique_ptr<Backend>> start_backend(BackendHost& host);

}  // namespace halvik::shell
