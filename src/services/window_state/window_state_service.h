// Remembers each window's size, position and state flags across runs.
//
// Everything here runs on the event-loop thread: the hooks are called there, and the page
// commands do their whole work there too (the bridge hands them over on the loop). So the store's
// lock is never held by one thread while it waits for the loop to answer a window query.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "services/window_state/window_snapshot.h"
#include "shell/commands.h"
#include "shell/service.h"
#include "shell/window.h"
#include "util/result.h"

namespace halvik {

class WindowStateService : public shell::Service {
  public:
    // `show_at_start`: whether a window's saved visibility is applied when it opens; a start
    // at login decides that itself.
    explicit WindowStateService(StateAspects aspects = kAllStateAspects, bool show_at_start = true);

    static constexpr std::string_view kName = "window-state";
    static WindowStateService* of(shell::App& app);

    std::string_view name() const override { return kName; }
    void setup(shell::App& app) override;
    void window_ready(const shell::Window& window) override;
    void window_event(const shell::Window& window, const shell::WindowEvent& event) override;
    void exit(shell::App& app) override;
    // "save_window_state" and "restore_state", on the loop.
    const shell::CommandTable* commands() const override { return &commands_; }

    Status save_all_window_states(shell::App& app, StateAspects aspects);
    Status restore_window_state(const shell::Window& window, StateAspects aspects);

    // "$XDG_CONFIG_HOME/<bundle identifier>/.window-state", or nothing without a home.
    static std::optional<std::string> state_file_path(std::string_view bundle_identifier);

  private:
    StateAspects aspects_;
    bool show_at_start_;
    std::optional<std::string> file_path_;
    std::optional<WindowSnapshotStore> store_;
    std::set<std::string, std::less<>> tracked_;
    shell::CommandTable commands_;
};

// Refreshes `record` from the window; a failed query stops it there.
Status capture_window_state(const shell::Window& window, WindowSnapshot& record,
                            StateAspects aspects);

}  // namespace halvik
