/*
 * Passes a backend's reports to the part of the shell that answers them, and the bridge's calls on
 * to the core. A post goes from serve_bridge_post to the bridge, which holds this object as its
 * way back to the private serve, refusal_of, post and run_at. Navigations are recorded as they are
 * reported, so that a later download can be judged by them. An allowed download becomes an object
 * that reports to the application's handler. The host refers to the core throughout, so the core
 * has to outlive it.
 */
#include "shell/shell_host.h"

#include <utility>

#include "shell/app.h"
#include "shell/app_core.h"
#include "shell/bridge.h"
#include "util/text/json_writer.h"

// The embedding step names these after the embedded files.
// NOLINTBEGIN(readability-identifier-naming)
namespace halvik::embedded {
extern const std::string_view bridge_page_js;
extern const std::string_view bridge_relay_js;
}  // namespace halvik::embedded
// NOLINTEND(readability-identifier-naming)

namespace halvik::shell {

namespace {

// A download the web view saves where the application's handler says, with its notices.
class HandledDownload final : public WebDownload {
  public:
    // The handler is kept by reference and must stay in place as long as the download; the label
    // and origin are owned, because the download outlasts the call that creates it.
    HandledDownload(App& app, const DownloadHandler& handler, std::string label,
                    std::string started_by)
        : app_(app),
          handler_(handler),
          label_(std::move(label)),
          started_by_(std::move(started_by)) {}

    Result<std::string> destination(std::string suggested_name,
                                    std::optional<std::string> named_after) override {
        auto path = handler_.destination(window(), suggested_name, std::move(named_after));
        if (!path) {
            // A refused destination counts as a failure even if failed() is never called. path_
            // stays unset, so finished() passes an empty path with the error.
            failed_ = true;
            return path;
        }
        path_ = *path;
        return path;
    }
    // Only sets the flag; the handler hears of the failure from finished().
    void failed() override { failed_ = true; }
    void finished() override {
        handler_.finished(window(), path_.value_or(""),
                          failed_ ? Status(fail("the download failed")) : Status(), started_by_);
    }

  private:
    Window window() const { return Window(app_, label_); }

    App& app_;
    const DownloadHandler& handler_;
    std::string label_;
    std::string started_by_;
    std::optional<std::string> path_;  // the file reserved for it
    bool failed_ = false;
};

}  // namespace

// core_ is declared first, so it is set before the bridge receives this object. downloads_ keeps a
// reference to the grants, so that vector must live as long as the host.
ShellHost::ShellHost(AppCore& core, ByteUploads::SpoolDirectory spool_directory)
    : core_(core),
      bridge_(*this, core.context.remote_bridge_grants, std::move(spool_directory)),
      downloads_(core.context.remote_bridge_grants),
      notifications_(core.context.remote_bridge_grants) {}

void ShellHost::window_opens(const WindowSpec& window_spec) {
    notifications_.window_opens(window_spec.label, window_spec.location);
}

const ShellContext& ShellHost::context() const {
    return core_.context;
}

const std::optional<TrayDescription>& ShellHost::tray() const {
    return core_.tray;
}

BridgeScripts ShellHost::bridge_scripts() const {
    // Only the relay script is given the bridge's base. Quoting makes it a string literal: a base
    // of abc puts var halvikBridgeBase = "abc"; on the line before the relay's code.
    return {std::string(embedded::bridge_page_js),
            "var halvikBridgeBase = " + json::quoted(bridge_.base()) + ";\n" +
                std::string(embedded::bridge_relay_js)};
}

void ShellHost::serve_bridge_post(const BridgePost& post, PostBody& body,
                                  std::unique_ptr<PostAnswer> answer) {
    bridge_.serve(post, body, std::move(answer));
}

void ShellHost::window_event(std::string_view label, const WindowEvent& event) {
    // Listeners hear of Destroyed before the state kept under the label is dropped.
    core_.notify(label, event);
    if (event.kind() != WindowEvent::Kind::Destroyed) return;
    // Without this, a later window with the same label would inherit the old one's gestures.
    downloads_.window_gone(label);
    core_.forget_window(label);
}

bool ShellHost::window_key(std::string_view label, const KeyPress& key) {
    const auto action = window_key_action(core_.window_keys, key);
    return action && core_.perform_window_action(label, *action);
}

std::vector<std::string> ShellHost::notification_origins() const {
    return notifications_.allowed();
}

bool ShellHost::may_notify(std::string_view page_address, std::string_view label) const {
    return notifications_.may_notify(page_address, label);
}

void ShellHost::navigation_requested(std::string_view label, std::string uri, bool user_gesture) {
    downloads_.navigation(label, std::move(uri), user_gesture);
}

WebDownloadDecision ShellHost::download_started(std::string_view label, const std::string& uri,
                                                std::string_view referrer) {
    const DownloadHandler& handler = core_.download_handler;
    // Returning here leaves the navigation's recorded gesture in place, since only judge() takes
    // it.
    if (!handler.destination) return {};
    // Not started by one of our pages (a service worker): notices go to the first window.
    const std::string fallback =
        core_.windows.empty() ? std::string() : core_.windows.begin()->first;
    // This uses up the recorded gesture, so it must run just once for a download.
    const WebDownloadVerdict verdict = downloads_.judge(label, uri, referrer, fallback);
    const Window window(*core_.app, verdict.window_label);
    if (!verdict.allowed) {
        if (handler.refused) handler.refused(window, verdict.started_by);
        return {WebDownloadDecision::Kind::Refused, nullptr};
    }
    // Called before the download object exists, so the handler hears of the start before it is
    // asked for a destination.
    handler.started(window, verdict.started_by);
    return {WebDownloadDecision::Kind::Taken,
            std::make_unique<HandledDownload>(*core_.app, handler, verdict.window_label,
                                              verdict.started_by)};
}

void ShellHost::tray_event(TrayEvent event) {
    if (core_.tray_callback) core_.tray_callback(*core_.app, event);
}

void ShellHost::reopen() {
    if (core_.reopen_callback) core_.reopen_callback(*core_.app);
}

void ShellHost::exit(int code) {
    core_.app->exit(code);
}

void ShellHost::serve(const std::string& label, const std::string& origin,
                      const RequestHeader& header, std::string payload_json,
                      std::unique_ptr<InvocationReply> reply, Invocation::Parts parts) {
    serve_bridge_call(core_, label, origin, header, std::move(payload_json), std::move(reply),
                      std::move(parts));
}

std::optional<std::string> ShellHost::refusal_of(const std::string& label,
                                                 const std::string& origin,
                                                 const RequestHeader& header) {
    // The qualification is needed: a plain refusal_of would find this member and hide the free
    // function.
    return shell::refusal_of(core_, label, origin, header);
}

void ShellHost::post(std::function<void()> work) {
    core_.backend->post(std::move(work));
}

std::unique_ptr<Scheduled> ShellHost::run_at(std::chrono::steady_clock::time_point when,
                                             std::function<void()> work) {
    return core_.backend->run_at(when, std::move(work));
}

}  // namespace halvik::shell
