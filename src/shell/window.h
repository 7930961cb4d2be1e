// A cheap handle on one window of the running application, addressed by its label.
//
// Every operation may be called from any thread. On the event-loop thread it acts at once;
// from any other thread actions are queued to the loop (and report success once queued) and
// queries block until the loop has answered. A handle outliving its window answers every
// operation with a failure.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/types.h"
#include "util/result.h"

namespace halvik::shell {

class App;

class Window {
  public:
    Window(App& app, std::string label) : app_(&app), label_(std::move(label)) {}

    const std::string& label() const { return label_; }
    App& app() const { return *app_; }

    Status show() const;
    Status hide() const;
    Status minimize() const;
    Status set_focus() const;
    Status maximize() const;
    Status set_fullscreen(bool fullscreen) const;
    Status set_decorations(bool decorated) const;
    Status set_size(double logical_width, double logical_height) const;
    Status set_position(PhysicalPosition position) const;
    // Moves the window with the pointer while the primary button stays down.
    Status start_dragging() const;
    // Runs a script in the top document of the window's page, without waiting for it.
    Status evaluate_script(std::string script) const;

    // On screen: shown and not minimised.
    Result<bool> is_visible() const;
    Result<bool> is_maximized() const;
    Result<bool> is_fullscreen() const;
    Result<bool> is_decorated() const;
    Result<PhysicalSize> inner_size() const;
    Result<PhysicalPosition> outer_position() const;
    Result<std::optional<Monitor>> current_monitor() const;
    Result<std::vector<Monitor>> available_monitors() const;
    // The address of the page the window shows ("" before it has one).
    Result<std::string> uri() const;

  private:
    App* app_;
    std::string label_;
};

}  // namespace halvik::shell
