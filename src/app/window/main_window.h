// The application's one window, found by its label.
#pragma once

#include <string_view>

#include "app/config/vorn_config.h"
#include "shell/app.h"
#include "shell/window.h"
#include "util/result.h"

namespace halvik {

inline constexpr std::string_view kMainWindowLabel = "vorn";

// Builds the main window, hidden, from the first window entry. Ends the program on failure.
shell::Window get_window(shell::App& app, VornConfig config);

// The main window; it exists for as long as the program runs, so its absence ends the program.
shell::Window main_window(shell::App& app);

// A failed window operation leaves the application in a state it cannot reason about: stop.
void check_window_operation(const Status& status);
template <class T>
T check_window_operation(Result<T> result) {
    check_window_operation(result.ok() ? Status() : Status(fail(result.error())));
    return std::move(result).value();
}

}  // namespace halvik
