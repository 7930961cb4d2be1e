// System-wide shortcuts through keybinder (an X grab on the root window), or the portal.
#include "shell/gtk/global_shortcut.h"

#include <keybinder.h>

#include <utility>

#include "glib/callbacks.h"
#include "shell/dbus/portal_activation.h"
#include "shell/dbus/portal_shortcuts.h"
#include "shell/dbus/shortcut_notice.h"
#include "shell/gtk/workarounds.h"
#include "shell/gtk/x11.h"

namespace halvik::shell {

namespace {

// `data` is the pointer given to keybinder_bind: the std::function that grabbed_ owns.
void on_shortcut(const char* /*keystring*/, void* data) {
    callback_detail::guarded("shortcut handler", *static_cast<std::function<void()>*>(data));
}

}  // namespace

GlobalShortcuts::GlobalShortcuts(const ShellContext& context) : context_(context) {}

GlobalShortcuts::~GlobalShortcuts() = default;

// Off X11, success only means that the portal was asked; a refusal is reported later through
// tell_unavailable. On X11 the outcome of the grab is known on return.
Status GlobalShortcuts::add(const Accelerator& accelerator, std::string_view accelerator_text,
                            std::function<void()> handler) {
    if (!display_is_x11(gdk_display_get_default())) {
        // No protocol lets a Wayland client grab keys for the whole desktop: the portal asks.
        bind_activation_through_portal(portal_, context_.product_name, accelerator,
                                       std::move(handler),
                                       [this](const std::string& readable, const std::string& why) {
                                           tell_unavailable(readable, why);
                                       });
        return {};
    }
    // Set up once, with the first shortcut that needs a grab, so the portal path never initialises
    // keybinder.
    if (!keybinder_ready_) {
        keybinder_init();
        workarounds::report_shifted_shortcuts();
        keybinder_ready_ = true;
    }
    // keybinder holds the function's raw address, so it lives on the heap: when grabbed_ grows,
    // the unique_ptrs move but the function stays where it is.
    auto callback = std::make_unique<std::function<void()>>(std::move(handler));
    const std::string name = gtk_accelerator_name(accelerator);
    if (!keybinder_bind(name.c_str(), on_shortcut, callback.get()))
        return fail("the key combination " + std::string(accelerator_text) +
                    " could not be grabbed: another application holds it");
    // Reached only after a successful bind. On failure the callback is freed on return, and
    // working() does not count it.
    grabbed_.push_back(std::move(callback));
    return {};
}

bool GlobalShortcuts::working() const {
    // keybinder's grabs are kept only once they are in place.
    return !grabbed_.empty() || (portal_ && portal_->working());
}

void GlobalShortcuts::close() {
    if (portal_) portal_->close();
}

// The flag covers all shortcuts of this object: if two are refused, the first is reported and the
// second is dropped silently.
void GlobalShortcuts::tell_unavailable(const std::string& readable, const std::string& why) {
    if (told_unavailable_) return;
    told_unavailable_ = true;
    tell_shortcut_unavailable(context_, readable, why);
}

}  // namespace halvik::shell
