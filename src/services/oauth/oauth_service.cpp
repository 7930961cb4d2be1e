#include "services/oauth/oauth_service.h"

#include <cstdint>
#include <optional>
#include <string>

#include "services/oauth/loopback_listener.h"
#include "shell/app.h"
#include "util/text/command_argument.h"
#include "util/diagnostics.h"

namespace halvik {

namespace {

// Diagnostics only: visible with G_MESSAGES_DEBUG=Halvik, never on a user's terminal.
void log_oauth(std::string_view line) {
    log_diagnostic("oauth: " + std::string(line));
}

Result<std::optional<oauth::ListenerOptions>> start_args(std::string_view command,
                                                         std::string_view payload_json) {
    auto options = optional_command_argument<std::optional<oauth::ListenerOptions>>(
        command, "config", payload_json);
    if (!options) return fail(options.error());
    return options->value_or(std::nullopt);
}

Result<std::uint16_t> cancel_args(std::string_view command, std::string_view payload_json) {
    return command_argument<std::uint16_t>(command, "port", payload_json);
}

}  // namespace

OAuthService::OAuthService() {
    using shell::CommandCall;
    using shell::RunsOn;
    commands_.add(shell::make_command(
        "start", RunsOn::Loop, start_args,
        [running = running_](
            const CommandCall& call,
            const std::optional<oauth::ListenerOptions>& options) -> shell::CommandReply {
            shell::App& app = call.window.app();
            auto port = oauth::start_listener(
                options.value_or(oauth::ListenerOptions{}),
                [&app, label = call.window.label()](std::string_view event, std::string payload) {
                    app.emit(label, event, std::move(payload));
                },
                log_oauth, running);
            if (!port) return fail(port.error());
            return std::to_string(*port);
        }));
    commands_.add(shell::make_command("cancel", RunsOn::Loop, cancel_args,
                                      [running = running_](const CommandCall&, std::uint16_t port) {
                                          return oauth::stop_listener(port, *running);
                                      }));
}

}  // namespace halvik
