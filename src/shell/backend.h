// The seam between the shared shell and one native toolkit. A backend owns the event loop, the
// windows' native side and the desktop services (tray, shortcut, single instance, the web view's
// own downloads); the shared shell decides everything else. Exactly one backend is compiled in
// (CMake option HALVIK_SHELL_BACKEND).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/native_window.h"
#include "shell/window_spec.h"
#include "util/accelerator.h"
#include "util/login_start.h"
#include "util/result.h"

namespace halvik::shell {

struct AppCore;

class Backend {
  public:
    virtual ~Backend() = default;

    // Queues `work` to the event loop; safe from any thread. Work queued from one thread runs in
    // the order it was queued, and never at once, even on the loop thread.
    virtual void post(std::function<void()> work) = 0;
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
    // Queues `work` to the event loop to run once `delay` has passed; loop thread only.
    virtual void post_after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
};

// Starts the compiled-in backend for `core`: connects to the display, claims the single
// instance (`reopen` runs on the loop when the application is started again), the tray and the
// window icon. Fails when there is no display.
Result<std::unique_ptr<Backend>> start_backend(AppCore& core, std::function<void()> reopen);

}  // namespace halvik::shell
