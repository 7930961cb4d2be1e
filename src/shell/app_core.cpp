/*
 * Finds windows by native pointer or label, passes their events to the services before the
 * application's callback, and carries out window-level menu actions.
 */
#include "shell/app_core.h"

#include "shell/app.h"
#include "shell/window.h"

namespace halvik::shell {

std::string AppCore::label_of(const NativeWindow* window) const {
    for (const auto& [label, native] : windows)
        if (native.get() == window) return label;
    return {};
}

void AppCore::notify(std::string_view label, const WindowEvent& event) {
    const Window handle(*app, std::string(label));
    for (const auto& service : services) service->window_event(handle, event);
    if (window_event_callback) window_event_callback(handle, event);
}

bool AppCore::perform_window_action(std::string_view label, MenuAction action) {
    NativeWindow* window = find_window(label);
    // An unknown label gives false for every action, even Quit, which does not use the window
    // itself.
    if (window == nullptr) return false;
    switch (action) {
        case MenuAction::CloseWindow:
            window->request_close();
            return true;
        case MenuAction::Quit:
            app->exit(0);
            return true;
        case MenuAction::Minimize:
            window->minimize();
            return true;
        case MenuAction::ToggleFullScreen:
            window->set_fullscreen(!window->is_fullscreen());
            return true;
        default:
            return false;
    }
}

void AppCore::forget_window(std::string_view label) {
    // The closure owns its label because the caller's view may be gone when it runs, and the
    // lookup tolerates an entry that was already erased.
    backend->post([this, label = std::string(label)] {
        if (const auto found = windows.find(label); found != windows.end()) windows.erase(found);
    });
}

}  // namespace halvik::shell
