#include "shell/webkit/workarounds.h"

namespace halvik::shell::workarounds {

bool withhold_stale_notification_closings() {
    return true;
}

void give_sandbox_the_wayland_socket(WebKitWebContext* context) {
    const char* socket = g_getenv("WAYLAND_DISPLAY");
    if (socket == nullptr || !g_path_is_absolute(socket)) return;
    // Read and write: a client connects to the socket.
    webkit_web_context_add_path_to_sandbox(context, socket, FALSE);
}

}  // namespace halvik::shell::workarounds
