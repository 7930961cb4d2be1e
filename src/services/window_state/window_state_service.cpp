/*
 * Remembers each window's size, place and flags across runs. Setup loads the file into a locked
 * table; each window is restored from its record when it is ready, and from then on its moves and
 * its close request update that record. Saving, on exit or on a page's command, refreshes the
 * records of the windows that are still open and writes the whole table, closed windows included.
 * Setup has to come before any window is handled, because the table does not exist until then.
 * Restoring and capturing both take a set of aspect bits and leave the other aspects alone.
 */
#include "services/window_state/window_state_service.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "services/window_state/window_placement.h"
#include "shell/app.h"
#include "shell/invocation.h"
#include "util/files/atomic_file.h"
#include "util/files/regular_file.h"
#include "util/files/user_dirs.h"
#include "util/text/json_writer.h"

namespace halvik {

namespace {

// A failure is reported only through `status`, with 1.0 as a filler result, so callers check
// `status` before using the scale. A window on no monitor is not a failure and simply gets 1.0.
double monitor_scale(const shell::Window& window, Status& status) {
    auto monitor = window.current_monitor();
    if (!monitor) {
        status = fail(monitor.error());
        return 1.0;
    }
    return monitor->has_value() ? (*monitor)->scale_factor : 1.0;
}

// Where the record puts the window on the monitors there are now: a size and place out of the
// file are cut to what a monitor can show (a huge size would have the web view allocate for all
// of it).
Result<WindowPlacement> placement_on_monitors(const shell::Window& window,
                                              const WindowSnapshot& record, bool restore_size) {
    auto monitors = window.available_monitors();
    if (!monitors) return fail(monitors.error());
    Status status;
    const double scale = monitor_scale(window, status);
    if (!status) return fail(status.error());
    auto size = window.inner_size();
    if (!size) return fail(size.error());
    // The inner size is physical and the placement wants logical pixels: 1200 wide at scale 1.5 is
    // passed as 800.
    return place_restored_window(record, restore_size, {size->width / scale, size->height / scale},
                                 *monitors);
}

// Applies a remembered record to a window, in the order that makes the result right: frame,
// size, position, then the states that change size and position themselves.
Status apply_snapshot(const shell::Window& window, const WindowSnapshot& record,
                      StateAspects aspects) {
    // Each step returns on failure, so the steps before it stay applied.
    if (aspects & kStateDecorations) {
        if (Status s = window.set_decorations(record.decorated); !s) return s;
    }
    // The size matters even when only the position is restored: the placement then works with the
    // window's current size to decide how far off the work area it may lie.
    if (aspects & (kStateSize | kStatePosition)) {
        auto placement = placement_on_monitors(window, record, (aspects & kStateSize) != 0);
        if (!placement) return fail(placement.error());
        if (aspects & kStateSize) {
            if (Status s = window.set_size(placement->size.width, placement->size.height); !s)
                return s;
        }
        if ((aspects & kStatePosition) && placement->position) {
            if (Status s = window.set_position({placement->position->x, placement->position->y});
                !s)
                return s;
        }
    }
    // A record that is not maximised leaves the window as it is; nothing here undoes a maximised
    // state. Fullscreen below is set either way.
    if ((aspects & kStateMaximized) && record.maximized) {
        if (Status s = window.maximize(); !s) return s;
    }
    if (aspects & kStateFullscreen) {
        if (Status s = window.set_fullscreen(record.fullscreen); !s) return s;
    }
    // A record of a hidden window does not hide this one, it only skips showing and focusing it.
    if ((aspects & kStateVisible) && record.visible) {
        if (Status s = window.show(); !s) return s;
        if (Status s = window.set_focus(); !s) return s;
    }
    return {};
}

// A new window's state as it is now, with none of capture's guards.
Result<WindowSnapshot> current_state(const shell::Window& window, StateAspects aspects) {
    // Aspects that were not asked for keep the defaults of a new record, such as visible and
    // decorated being true.
    WindowSnapshot record;
    if (aspects & kStateSize) {
        Status status;
        const double scale = monitor_scale(window, status);
        if (!status) return fail(status.error());
        auto size = window.inner_size();
        if (!size) return fail(size.error());
        record.width = size->width / scale;
        record.height = size->height / scale;
    }
    if (aspects & kStatePosition) {
        auto position = window.outer_position();
        if (!position) return fail(position.error());
        record.x = position->x;
        record.y = position->y;
    }
    const auto flag = [&](StateAspects aspect, Result<bool> (shell::Window::*query)() const,
                          bool& out) -> Status {
        if (!(aspects & aspect)) return {};
        auto answer = (window.*query)();
        if (!answer) return fail(answer.error());
        out = *answer;
        return {};
    };
    // The braced list is evaluated in order and in full before the loop starts, so all four
    // queries are made even if the first fails, and the first failure in this order is the one
    // returned.
    for (const Status& status :
         {flag(kStateMaximized, &shell::Window::is_maximized, record.maximized),
          flag(kStateVisible, &shell::Window::is_visible, record.visible),
          flag(kStateDecorations, &shell::Window::is_decorated, record.decorated),
          flag(kStateFullscreen, &shell::Window::is_fullscreen, record.fullscreen)})
        if (!status) return fail(status.error());
    return record;
}

}  // namespace

// Updates `record` in place, touching only the aspects asked for. A failing query returns at once,
// and fields already written before it keep their new values.
Status capture_window_state(const shell::Window& window, WindowSnapshot& record,
                            StateAspects aspects) {
    bool maximized = false;
    if (aspects & (kStateSize | kStateMaximized)) {
        auto answer = window.is_maximized();
        if (!answer) return fail(answer.error());
        maximized = *answer;
    }
    if (aspects & kStateMaximized) record.maximized = maximized;
    if (aspects & kStateFullscreen) {
        auto answer = window.is_fullscreen();
        if (!answer) return fail(answer.error());
        record.fullscreen = *answer;
    }
    if (aspects & kStateDecorations) {
        auto answer = window.is_decorated();
        if (!answer) return fail(answer.error());
        record.decorated = *answer;
    }
    if (aspects & kStateVisible) {
        auto answer = window.is_visible();
        if (!answer) return fail(answer.error());
        record.visible = *answer;
    }
    // A maximised window keeps the size and place it had before, to return to them.
    if ((aspects & kStateSize) && !maximized) {
        Status status;
        const double scale = monitor_scale(window, status);
        if (!status) return status;
        auto size = window.inner_size();
        if (!size) return fail(size.error());
        const double width = size->width / scale;
        const double height = size->height / scale;
        // A window reporting a zero side keeps its remembered size, and the two sides are replaced
        // together or not at all.
        if (width > 0 && height > 0) {
            record.width = width;
            record.height = height;
        }
    }
    if ((aspects & kStatePosition) && !maximized) {
        auto position = window.outer_position();
        if (!position) return fail(position.error());
        record.x = position->x;
        record.y = position->y;
    }
    return {};
}

// The cast is unchecked and relies on the service registered under kName being this class. A null
// lookup result stays null.
WindowStateService* WindowStateService::of(shell::App& app) {
    return static_cast<WindowStateService*>(app.service(kName));
}

std::optional<std::string> WindowStateService::state_file_path(std::string_view bundle_identifier) {
    const auto config = user_config_dir();
    if (!config) return std::nullopt;
    return join_path(join_path(*config, bundle_identifier), ".window-state");
}

// Without a configuration directory the path stays empty: the table then starts empty and saving
// does nothing, yet records are still kept in memory for this run.
void WindowStateService::setup(shell::App& app) {
    file_path_ = state_file_path(app.context().bundle_identifier);
    SnapshotTable table;
    if (file_path_) {
        // A missing, unreadable or malformed file is no error: the windows open as new, and the
        // next save replaces whatever stands there (unless it is a directory, which stays).
        if (const auto bytes = read_regular_file(*file_path_, kStateFileReadLimit))
            table = decode_snapshots(*bytes).value_or(SnapshotTable{});
    }
    store_.emplace(std::move(table));
}

// A failed restore does not keep the window from opening or from being tracked. When windows are
// not to be shown at start, the visible bit is masked out, 63 becoming 55, so the restore neither
// shows nor focuses them.
void WindowStateService::window_ready(const shell::Window& window) {
    (void)restore_window_state(
        window, show_at_start_ ? kAllStateAspects : kAllStateAspects & ~kStateVisible);
    // For an unknown label the restore has already stored the window's current state. This default
    // record is needed only when that state could not be read, since window_event updates existing
    // records and never adds one.
    store_->with_table([&](SnapshotTable& table) {
        if (table.find(window.label()) == table.end())
            table.emplace(window.label(), WindowSnapshot{});
    });
    // Tracking starts after the restore, so window_event ignores moves reported while the restore
    // is still placing the window.
    tracked_.insert(window.label());
}

void WindowStateService::window_event(const shell::Window& window,
                                      const shell::WindowEvent& event) {
    if (!tracked_.contains(window.label())) return;
    using Kind = shell::WindowEvent::Kind;
    if (event.kind() == Kind::CloseRequested) {
        // The state is taken while the window still exists. Once it is gone, saving skips it and
        // writes the record as it was left here.
        store_->with_table([&](SnapshotTable& table) {
            const auto found = table.find(window.label());
            if (found != table.end())
                (void)capture_window_state(window, found->second, kAllStateAspects);
        });
    } else if (event.kind() == Kind::Moved && (aspects_ & kStatePosition)) {
        store_->with_table([&](SnapshotTable& table) {
            const auto found = table.find(window.label());
            if (found == table.end()) return;
            WindowSnapshot& record = found->second;
            // The old place has to be copied before it is overwritten. If a window at (100, 80)
            // moves to (0, 0) on being maximised, the record ends with (0, 0) as its position and
            // (100, 80) as the prior one, and a later restore places the maximised window by the
            // latter.
            record.prior_x = record.x;
            record.prior_y = record.y;
            record.x = event.position().x;
            record.y = event.position().y;
        });
    }
}

void WindowStateService::exit(shell::App& app) {
    (void)save_all_window_states(app, kAllStateAspects);
}

Status WindowStateService::save_all_window_states(shell::App& app, StateAspects aspects) {
    // Having no file to write to, or not being set up yet, counts as success.
    if (!file_path_ || !store_) return {};
    // The lock is held through the window calls and the write. It is a plain std::mutex, so
    // nothing called from inside may enter with_table again.
    return store_->with_table([&](SnapshotTable& table) -> Status {
        for (auto& [label, record] : table) {
            const auto window = app.get_window(label);
            if (!window) continue;
            // One window that cannot be captured ends the save before the file is touched, though
            // records refreshed so far stay changed in memory.
            if (Status captured = capture_window_state(*window, record, aspects); !captured)
                return captured;
        }
        std::error_code error;
        // A directory that already exists is not an error here, so this runs on each save and
        // matters mainly for the first.
        std::filesystem::create_directories(std::filesystem::path(*file_path_).parent_path(),
                                            error);
        if (error) return fail(error.message());
        return write_file_atomically(*file_path_, encode_snapshots(table));
    });
}

Status WindowStateService::restore_window_state(const shell::Window& window, StateAspects aspects) {
    return store_->with_table([&](SnapshotTable& table) -> Status {
        const auto found = table.find(window.label());
        if (found != table.end()) {
            // A default record says nothing about the window, so no window call is made for it.
            if (found->second.is_default()) return {};
            return apply_snapshot(window, found->second, aspects);
        }
        auto current = current_state(window, aspects);
        if (!current) return fail(current.error());
        // Stored before the window is shown, so the record remains even if showing or focusing
        // fails.
        table.emplace(window.label(), *current);
        if (aspects & kStateVisible) {
            if (Status s = window.show(); !s) return s;
            if (Status s = window.set_focus(); !s) return s;
        }
        return {};
    });
}

namespace {

// A page names the aspects of a window's state as bits; no other bit is one.
Status known_aspects(std::uint32_t flags) {
    // The aspects fill the six lowest bits without a gap, so one comparison finds any unknown bit:
    // 63 passes, while 64 is refused.
    if (flags > kAllStateAspects) return fail("Invalid state flags bits: " + std::to_string(flags));
    return {};
}

}  // namespace

// Both handlers capture `this`, so the service must outlive any call of its commands. The flags
// come from the page and are checked before anything is looked up or changed; the aspects given to
// the constructor do not limit them.
WindowStateService::WindowStateService(StateAspects aspects, bool show_at_start)
    : aspects_(aspects), show_at_start_(show_at_start) {
    using shell::CommandCall;
    using shell::RunsOn;
    commands_.add(
        shell::make_command("save_window_state", RunsOn::Loop, {"flags"},
                            [this](const CommandCall& call, std::uint32_t flags) -> Status {
                                if (Status known = known_aspects(flags); !known) return known;
                                return save_all_window_states(call.window.app(), flags);
                            }));
    // The label may name a window other than the caller's; one that is not open is reported as an
    // error.
    commands_.add(shell::make_command(
        "restore_state", RunsOn::Loop, {"label", "flags"},
        [this](const CommandCall& call, const std::string& label, std::uint32_t flags) -> Status {
            if (Status known = known_aspects(flags); !known) return known;
            const auto window = call.window.app().get_window(label);
            if (!window) return fail("Couldn't find window with label: " + label);
            return restore_window_state(*window, flags);
        }));
}

}  // namespace halvik
