// System-wide shortcuts through keybinder (an X grab on the root window).
#include <gtk/gtk.h>
#include <keybinder.h>

#include <memory>
#include <utility>

#include "shell/app.h"
#include "shell/app_state.h"
#include "shell/portal_binding.h"
#include "shell/x11.h"
#include "util/accelerator.h"

namespace halvik::shell {

namespace {

void on_shortcut(const char* /*keystring*/, void* data) {
    (*static_cast<std::function<void()>*>(data))();
}

}  // namespace

Status App::register_global_shortcut(std::string_view accelerator_text,
                                     std::function<void()> handler) {
    auto accelerator = parse_accelerator(accelerator_text);
    if (!accelerator) return fail(accelerator.error());
    if (!display_is_x11(gdk_display_get_default())) {
        // No protocol lets a Wayland client grab keys for the whole desktop: the portal asks.
        bind_through_portal(*state_, *accelerator, std::move(handler));
        return {};
    }
    if (!state_->keybinder_ready) {
        keybinder_init();
        // Without this keybinder grabs "<Control><Shift>a" but never reports it.
        keybinder_set_use_cooked_accelerators(FALSE);
        state_->keybinder_ready = true;
    }
    auto callback = std::make_unique<std::function<void()>>(std::move(handler));
    const std::string name = gtk_accelerator_name(*accelerator);
    if (!keybinder_bind(name.c_str(), on_shortcut, callback.get()))
        return fail("the key combination " + std::string(accelerator_text) +
                    " could not be grabbed: another application holds it");
    state_->shortcut_handlers.push_back(std::move(callback));
    return {};
}

}  // namespace halvik::shell
