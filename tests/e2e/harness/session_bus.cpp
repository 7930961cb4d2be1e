/*
 * Asks the bus daemon through dbus-send whether a name has an owner, keeping owned, free and
 * unknown apart, and polls that answer until the name is free.
 */
#include "harness/session_bus.h"

#include "harness/poll.h"
#include "harness/run_command.h"

namespace halvik::e2e {

std::optional<bool> bus_name_has_owner(std::string_view name) {
    const auto result =
        run_command({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                     "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                     "string:" + std::string(name)});
    if (!result.ok()) return std::nullopt;
    if (result.out.find("boolean true") != std::string::npos) return true;
    if (result.out.find("boolean false") != std::string::npos) return false;
    return std::nullopt;
}

bool wait_for_bus_name_released(std::string_view name, std::chrono::milliseconds timeout,
                                std::string& why) {
    std::optional<bool> owned;
    poll_until(timeout, [&] {
        owned = bus_name_has_owner(name);
        // An unknown answer does not equal false, so a failed lookup keeps the poll going instead
        // of passing for a released name.
        return owned == false;
    });
    if (owned == false) return true;
    // False has returned above, so a value here can only be true; no value means the last lookup
    // failed.
    why = std::string(name) + (owned ? " is still owned on the session bus"
                                     : " cannot be looked up on the session bus");
    return false;
}

}  // namespace halvik::e2e
