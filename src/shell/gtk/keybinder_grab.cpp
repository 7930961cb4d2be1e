/*
 * Grabs key combinations through keybinder and owns the functions it calls. Each successful grab
 * adds its function to grabbed_, whose being non-empty is what holds_any reports.
 */
#include "shell/gtk/keybinder_grab.h"

#include <keybinder.h>

#include <string>
#include <utility>

#include "glib/callbacks.h"
#include "shell/gtk/workarounds.h"
#include "util/desktop/shortcut_trigger.h"

namespace halvik::shell {

namespace {

void on_shortcut(const char* /*keystring*/, void* data) {
    callback_detail::guarded("shortcut handler", *static_cast<std::function<void()>*>(data));
}

}  // namespace

KeybinderGrab::KeybinderGrab() {
    keybinder_init();
    workarounds::report_shifted_shortcuts();
}

KeybinderGrab::~KeybinderGrab() = default;

Status KeybinderGrab::grab(const Accelerator& accelerator, std::function<void()> pressed) {
    // keybinder keeps this raw address, so the function sits on the heap, where growth of grabbed_
    // cannot move it.
    auto callback = std::make_unique<std::function<void()>>(std::move(pressed));
    const std::string name = gtk_accelerator_name(accelerator);
    if (!keybinder_bind(name.c_str(), on_shortcut, callback.get()))
        return fail("another application holds it");
    grabbed_.push_back(std::move(callback));
    return {};
}

}  // namespace halvik::shell
