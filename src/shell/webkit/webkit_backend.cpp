/*
 * Runs the application on one GLib main loop and holds the web engine, desktop session, shortcuts
 * and tray item for as long as the backend lives. The constructor takes over the engine and the
 * session; start_tray comes later, because its answer goes to a virtual method that the toolkit's
 * class overrides. ways_back reads the state of the shortcuts and the tray item afresh on each
 * call. run blocks until quit stops the same loop.
 */
#include "shell/webkit/webkit_backend.h"

#include <utility>

#include "glib/callbacks.h"
#include "glib/loop_timer.h"
#include "shell/dbus/notifier_tray.h"
#include "shell/webkit/cookies.h"

namespace halvik::shell {

WebKitBackend::WebKitBackend(BackendHost& host, WebEngine engine,
                             std::unique_ptr<DesktopSession> session,
                             GlobalShortcuts::OpenKeyGrab open_grab)
    : host_(host),
      loop_(BoxedPtr<GMainLoop>::adopt(g_main_loop_new(nullptr, FALSE))),
      engine_(std::move(engine)),
      session_(std::move(session)),
      shortcuts_(host.context(), std::move(open_grab)) {}

// Defined here, where NotifierTray is complete, since unique_ptr needs the whole type to delete
// it. Members go in reverse order of declaration: the tray item and the shortcuts before the
// session.
WebKitBackend::~WebKitBackend() = default;

void WebKitBackend::start_tray(bool right_to_left) {
    const auto& tray = host_.tray();
    if (!tray) return;
    if (GDBusConnection* bus = session_->bus())
        tray_item_ = NotifierTray::export_on(host_, bus, *tray, right_to_left,
                                             [this](bool taken) { tray_item_taken(taken); });
    // Reached without a session bus and also when the export gave no item, so a toolkit with an
    // old-style icon still gets an answer.
    if (!tray_item_) tray_item_taken(false);
}

void WebKitBackend::post(std::function<void()> work) {
    post_to_loop(std::move(work));
}

std::unique_ptr<Scheduled> WebKitBackend::run_at(std::chrono::steady_clock::time_point when,
                                                 std::function<void()> work) {
    return std::make_unique<LoopTimer>(when, std::move(work));
}

void WebKitBackend::run() {
    g_main_loop_run(loop_.get());
}

void WebKitBackend::quit() {
    // The desktop forgets the shortcut with the session, so another program may take it.
    shortcuts_.close();
    session_->end();
    g_main_loop_quit(loop_.get());
}

Status WebKitBackend::register_global_shortcut(const Accelerator& accelerator,
                                               std::string_view accelerator_text,
                                               std::function<void()> handler) {
    return shortcuts_.add(accelerator, accelerator_text, std::move(handler));
}

void WebKitBackend::open_externally(const std::string& url, std::function<void(Status)> done) {
    // Carries `done` past the end of this function: release() hands the state over as GIO's user
    // data, and the callback gets it back with the result.
    AsyncReady ready([done = std::move(done)](GObject*, GAsyncResult* result) {
        ErrorSlot error;
        if (g_app_info_launch_default_for_uri_finish(result, error.out()))
            done(Status());
        else
            done(fail(error.message()));
    });
    g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, ready.function,
                                            ready.release());
}

// Leaves out old_style_tray and may_come: with a tray described but no panel holding its item and
// no working shortcut, may_come is true and this is still false.
bool WebKitBackend::has_way_back() const {
    const WaysBack ways = ways_back();
    return ways.shortcut || ways.tray_item;
}

WaysBack WebKitBackend::ways_back() const {
    WaysBack ways;
    ways.shortcut = shortcuts_.working();
    ways.tray_item = tray_item_ && tray_item_->registered();
    ways.old_style_tray = old_style_tray_docks();
    // A panel may come up after the application (at login they start side by side), and the
    // portal answers for a shortcut when it has asked the user.
    ways.may_come =
        (host_.tray() && !ways.tray_item) || (shortcuts_.asks_portal() && !ways.shortcut);
    return ways;
}

void WebKitBackend::navigation_cookie_header(const std::string& url, const std::string& page,
                                             std::function<void(Result<std::string>)> done) {
    look_up_navigation_cookies(engine_.web_context.get(), url, page, std::move(done));
}

}  // namespace halvik::shell
