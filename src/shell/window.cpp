/*
 * Turns calls on a window handle into work on the event loop's thread, where the native window is
 * looked up by label and used. Methods that change the window go through act, which does not wait
 * for the loop, and those that read from it go through ask, which does. The handle keeps no
 * pointer to the native window, so the lookup happens anew for each operation, at the moment it
 * runs.
 */
#include "shell/window.h"

#include <future>
#include <utility>

#include "shell/app.h"
#include "shell/app_core.h"
#include "shell/native_window.h"

namespace halvik::shell {

namespace {

Failure missing(const std::string& label) {
    return fail("window not found: " + label);
}

// Runs `action` on the loop: at once when already there, otherwise queued without waiting.
template <class Action>
Status act(App& app, const std::string& label, Action action) {
    // On the loop a missing window can be reported at once: hide() on a closed window labelled
    // "main" returns the failure "window not found: main".
    if (app.on_loop_thread()) {
        NativeWindow* native = app.core().find_window(label);
        if (native == nullptr) return missing(label);
        action(*native);
        return {};
    }
    // The label and the action are copied or moved into the closure, as the caller and its handle
    // may be gone when it runs. The app is held by reference and must outlive the queued work. A
    // window that has closed by then is passed over silently, since success was already returned.
    app.post([&app, label, action = std::move(action)] {
        if (NativeWindow* native = app.core().find_window(label)) action(*native);
    });
    return {};
}

// Answers `query` on the loop; from another thread the caller waits for the loop's answer.
template <class Query>
auto ask(App& app, const std::string& label, Query query)
    -> Result<decltype(query(std::declval<NativeWindow&>()))> {
    using Value = decltype(query(std::declval<NativeWindow&>()));
    // Capturing by reference is enough here, unlike in act: the caller's frame stays in place
    // until the answer has been given.
    auto answer = [&app, &label, &query]() -> Result<Value> {
        NativeWindow* native = app.core().find_window(label);
        if (native == nullptr) return missing(label);
        return query(*native);
    };
    // Needed for more than speed: waiting on the loop's own thread for work queued to that loop
    // would never end.
    if (app.on_loop_thread()) return answer();
    std::promise<Result<Value>> promise;
    auto future = promise.get_future();
    app.post([&promise, &answer] { promise.set_value(answer()); });
    return future.get();
}

}  // namespace

Status Window::show() const {
    return act(*app_, label_, [](NativeWindow& w) { w.show(); });
}
Status Window::hide() const {
    return act(*app_, label_, [](NativeWindow& w) { w.hide(); });
}
Status Window::minimize() const {
    return act(*app_, label_, [](NativeWindow& w) { w.minimize(); });
}
Status Window::set_focus() const {
    return act(*app_, label_, [](NativeWindow& w) { w.focus(); });
}
Status Window::maximize() const {
    return act(*app_, label_, [](NativeWindow& w) { w.maximize(); });
}
Status Window::set_fullscreen(bool fullscreen) const {
    // The value is captured by copy, because the action may run after this method has returned.
    return act(*app_, label_, [fullscreen](NativeWindow& w) { w.set_fullscreen(fullscreen); });
}
Status Window::set_decorations(bool decorated) const {
    return act(*app_, label_, [decorated](NativeWindow& w) { w.set_decorations(decorated); });
}
Status Window::set_size(double logical_width, double logical_height) const {
    return act(*app_, label_, [logical_width, logical_height](NativeWindow& w) {
        w.set_size(logical_width, logical_height);
    });
}
Status Window::set_position(PhysicalPosition position) const {
    return act(*app_, label_, [position](NativeWindow& w) { w.set_position(position); });
}
Status Window::start_dragging() const {
    return act(*app_, label_, [](NativeWindow& w) { w.start_dragging(); });
}
Status Window::evaluate_script(std::string script) const {
    // The closure owns the text, so a script queued from another thread lives until the loop runs
    // it. The Status tells whether the window was found or the work queued, not how the script
    // fared.
    return act(*app_, label_,
               [script = std::move(script)](NativeWindow& w) { w.evaluate_script(script); });
}

Result<bool> Window::is_visible() const {
    return ask(*app_, label_, [](NativeWindow& w) { return w.is_visible(); });
}
Result<bool> Window::is_maximized() const {
    return ask(*app_, label_, [](NativeWindow& w) { return w.is_maximized(); });
}
Result<bool> Window::is_fullscreen() const {
    return ask(*app_, label_, [](NativeWindow& w) { return w.is_fullscreen(); });
}
Result<bool> Window::is_decorated() const {
    return ask(*app_, label_, [](NativeWindow& w) { return w.is_decorated(); });
}
Result<PhysicalSize> Window::inner_size() const {
    return ask(*app_, label_, [](NativeWindow& w) { return w.inner_size(); });
}
Result<PhysicalPosition> Window::outer_position() const {
    return ask(*app_, label_, [](NativeWindow& w) { return w.outer_position(); });
}
Result<std::optional<Monitor>> Window::current_monitor() const {
    // Two kinds of absence stay apart: a missing window is a failure, while a window without a
    // current monitor is a success holding an empty optional.
    return ask(*app_, label_, [](NativeWindow& w) { return w.current_monitor(); });
}
Result<std::vector<Monitor>> Window::available_monitors() const {
    return ask(*app_, label_, [](NativeWindow& w) { return w.available_monitors(); });
}
Result<std::string> Window::uri() const {
    return ask(*app_, label_, [](NativeWindow& w) { return w.uri(); });
}

}  // namespace halvik::shell
