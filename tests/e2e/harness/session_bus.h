// Names on the test's session bus. The tests that run one after another on a desktop share its
// bus, and the application holds its own name there while it runs, so a test that starts it
// makes sure an earlier run's name is gone first.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace halvik::e2e {

// The name the application takes on the session bus: its bundle identifier made a valid bus
// name (no element may start with a digit).
inline constexpr std::string_view kApplicationBusName = "com.vorn._7248fa";

// Whether `name` is owned on the session bus; nullopt when the bus cannot be asked.
std::optional<bool> bus_name_has_owner(std::string_view name);

// Waits until `name` has no owner; false (with what was seen in `why`) when it still has one.
bool wait_for_bus_name_released(std::string_view name, std::chrono::milliseconds timeout,
                                std::string& why);

}  // namespace halvik::e2e
