// What a backend's window must do: one native window holding one web view. The shared shell
// reaches windows only through this, on the loop thread; the backend keeps the window's state
// (its flags and geometry as the system last reported them) and answers every query from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/types.h"

namespace halvik::shell {

class NativeWindow {
  public:
    virtual ~NativeWindow() = default;

    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void minimize() = 0;
    // Raises and focuses a window that is on screen; does nothing to a hidden or minimised one.
    virtual void focus() = 0;
    virtual void maximize() = 0;
    virtual void set_fullscreen(bool fullscreen) = 0;
    virtual void set_decorations(bool decorated) = 0;
    virtual void set_size(double logical_width, double logical_height) = 0;
    virtual void set_position(PhysicalPosition position) = 0;
    // Moves the window with the pointer while the primary button stays down.
    virtual void start_dragging() = 0;
    // Asks the window to close as the window manager would: listeners may keep it open.
    virtual void request_close() = 0;
    // Runs `script` in the top document without waiting for it: in the page's own world, or in
    // the named isolated world.
    virtual void evaluate_script(const std::string& script, std::string_view world = {}) = 0;

    // On screen: shown and not minimised.
    virtual bool is_visible() const = 0;
    virtual bool is_minimized() const = 0;
    virtual bool is_maximized() const = 0;
    virtual bool is_fullscreen() const = 0;
    virtual bool is_decorated() const = 0;
    virtual PhysicalSize inner_size() const = 0;
    virtual PhysicalPosition outer_position() const = 0;
    virtual std::optional<Monitor> current_monitor() const = 0;
    virtual std::vector<Monitor> available_monitors() const = 0;
    // The address of the page the window shows ("" before it has one).
    virtual std::string uri() const = 0;
};

}  // namespace halvik::shell
