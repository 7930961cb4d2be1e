// System-wide shortcuts through keybinder (an X grab on the root window).
#include <keybinder.h>

#include <memory>
#include <utility>

#include "shell/gtk/callbacks.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/portal_binding.h"
#include "shell/gtk/workarounds.h"
#include "shell/gtk/x11.h"

namespace halvik::shell {

namespace {

void on_shortcut(const char* /*keystring*/, void* data) {
    callback_detail::guarded("shortcut handler", *static_cast<std::function<void()>*>(data));
}

}  // namespace

Status GtkShell::register_global_shortcut(const Accelerator& accelerator,
                                          std::string_view accelerator_text,
                                          std::function<void()> handler) {
    if (!display_is_x11(gdk_display_get_default())) {
        // No protocol lets a Wayland client grab keys for the whole desktop: the portal asks.
        bind_through_portal(*this, accelerator, std::move(handler));
        return {};
    }
    if (!keybinder_ready) {
        keybinder_init();
        workarounds::report_shifted_shortcuts();
        keybinder_ready = true;
    }
    auto callback = std::make_unique<std::function<void()>>(std::move(handler));
    const std::string name = gtk_accelerator_name(accelerator);
    if (!keybinder_bind(name.c_str(), on_shortcut, callback.get()))
        return fail("the key combination " + std::string(accelerator_text) +
                    " could not be grabbed: another application holds it");
    shortcut_handlers.push_back(std::move(callback));
    return {};
}

}  // namespace halvik::shell
