/*
 * Gives pages two commands around the one-shot loopback listener. "start" binds a port, answers
 * with it as decimal text and leaves the waiting to the listener's thread, whose events go to the
 * window that made the call. Both handlers hold the same set of running listeners, so "cancel" can
 * end only what a "start" of this service began.
 */
#include "services/oauth/oauth_service.h"

#include <cstdint>
#include <optional>
#include <string>

#include "services/oauth/loopback_listener.h"
#include "shell/app.h"
#include "util/diagnostics.h"

namespace halvik {

namespace {

// Diagnostics only: visible with G_MESSAGES_DEBUG=Halvik, never on a user's terminal.
void log_oauth(std::string_view line) {
    log_diagnostic("oauth: " + std::string(line));
}

}  // namespace

OAuthService::OAuthService() {
    using shell::CommandCall;
    using shell::RunsOn;
    commands_.add(shell::make_command(
        "start", RunsOn::Loop, {"config"},
        [running = running_](
            const CommandCall& call,
            const std::optional<oauth::ListenerOptions>& options) -> shell::CommandReply {
            shell::App& app = call.window.app();
            // The label is copied into the callback because events can arrive after this call has
            // returned.
            auto port = oauth::start_listener(
                options.value_or(oauth::ListenerOptions{}),
                [&app, label = call.window.label()](std::string_view event, std::string payload) {
                    app.emit(label, event, std::move(payload));
                },
                log_oauth, running);
            if (!port) return fail(port.error());
            return std::to_string(*port);
        }));
    commands_.add(shell::make_command("cancel", RunsOn::Loop, {"port"},
                                      [running = running_](const CommandCall&, std::uint16_t port) {
                                          return oauth::stop_listener(port, *running);
                                      }));
}

}  // namespace halvik
