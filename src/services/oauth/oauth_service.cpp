#include "services/oauth/oauth_service.h"

#include <glib.h>

#include <string>

#include "services/oauth/loopback_listener.h"
#include "shell/app.h"
#include "shell/invocation.h"
#include "util/command_argument.h"
#include "util/json_writer.h"

namespace halvik {

namespace {

std::string json_text(std::string_view text) {
    std::string out;
    json::append_json_string(out, text);
    return out;
}

// Diagnostics only: visible with G_MESSAGES_DEBUG=Halvik, never on a user's terminal.
void log_diagnostic(std::string_view line) {
    g_log("Halvik", G_LOG_LEVEL_DEBUG, "oauth: %.*s", static_cast<int>(line.size()), line.data());
}

}  // namespace

bool OAuthService::handle_command(std::string_view command, shell::Invocation& invocation) {
    if (command == "start") {
        auto options = optional_command_argument<std::optional<oauth::ListenerOptions>>(
            command, "config", invocation.payload_json());
        if (!options) return invocation.reject(json_text(options.error())), true;
        shell::App& app = invocation.window().app();
        const std::string label = invocation.window().label();
        auto port = oauth::start_listener(
            options->value_or(std::nullopt).value_or(oauth::ListenerOptions{}),
            [&app, label](std::string_view event, std::string payload) {
                app.emit(label, event, std::move(payload));
            },
            log_diagnostic, running_);
        if (!port) return invocation.reject(json_text(port.error())), true;
        invocation.resolve(std::to_string(*port));
        return true;
    }
    if (command == "cancel") {
        auto port = command_argument<std::uint16_t>(command, "port", invocation.payload_json());
        if (!port) return invocation.reject(json_text(port.error())), true;
        const Status stopped = oauth::stop_listener(*port, *running_);
        if (stopped)
            invocation.resolve("null");
        else
            invocation.reject(json_text(stopped.error()));
        return true;
    }
    return false;
}

}  // namespace halvik
