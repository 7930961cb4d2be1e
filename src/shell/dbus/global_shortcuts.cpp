/*
 * Sets up shortcuts by one of two ways, chosen by whether an opener for key grabs was given:
 * grabs, opened at the first add and kept in grab_, or the portal, kept in portal_. When a way is
 * not available at all, the user is told once and add still succeeds; a single refused combination
 * is returned to the caller as a failure.
 */
#include "shell/dbus/global_shortcuts.h"

#include <utility>

#include "shell/dbus/portal_activation.h"
#include "shell/dbus/portal_shortcuts.h"
#include "shell/dbus/shortcut_notice.h"
#include "util/desktop/shortcut_trigger.h"

namespace halvik::shell {

GlobalShortcuts::GlobalShortcuts(const ShellContext& context, OpenKeyGrab open_grab)
    : context_(context), open_grab_(std::move(open_grab)) {}

// Defined here because the header only declares PortalShortcuts, and unique_ptr needs the whole
// type to delete it.
GlobalShortcuts::~GlobalShortcuts() = default;

Status GlobalShortcuts::add(const Accelerator& accelerator, std::string_view accelerator_text,
                            std::function<void()> handler) {
    if (!open_grab_) {
        bind_activation_through_portal(portal_, context_.product_name, accelerator,
                                       std::move(handler),
                                       [this](const std::string& readable, const std::string& why) {
                                           tell_unavailable(readable, why);
                                       });
        return {};
    }
    // After a failed opening grab_ stays null, so the next add tries again.
    if (!grab_) {
        auto opened = open_grab_();
        if (!opened) {
            tell_unavailable(readable_shortcut(accelerator), opened.error());
            return {};
        }
        grab_ = std::move(opened).value();
    }
    if (auto grabbed = grab_->grab(accelerator, std::move(handler)); !grabbed)
        return fail("the key combination " + std::string(accelerator_text) +
                    " could not be grabbed: " + grabbed.error());
    return {};
}

bool GlobalShortcuts::working() const {
    return (grab_ && grab_->holds_any()) || (portal_ && portal_->working());
}

void GlobalShortcuts::close() {
    if (portal_) portal_->close();
}

void GlobalShortcuts::tell_unavailable(const std::string& readable, const std::string& why) {
    if (told_unavailable_) return;
    told_unavailable_ = true;
    tell_shortcut_unavailable(context_, readable, why);
}

}  // namespace halvik::shell
