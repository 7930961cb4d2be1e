// A page that shows it is still the same document: it draws a random token when it loads and
// reports it with a rising count several times a second. A reload or a new window starts over
// with another token. It also reports every key it receives.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "harness/fixture_server.h"
#include "harness/x_window.h"

namespace halvik::e2e {

struct PageLife {
    std::string token;
    int count = 0;
};

// The page. It reports by fetching /life?token=T&count=N and /key?n=N from its own server.
std::string living_page();

// The last report each token sent, in the order the tokens first appeared.
std::vector<PageLife> page_lives(const FixtureServer& server);

// Waits for a report of `token` counting beyond `count` (any token when `token` is empty).
std::optional<PageLife> wait_for_life(const FixtureServer& server, const std::string& token,
                                      int count, std::chrono::milliseconds timeout);

// Presses a key in `window` (it must be active) and waits until the living page in it has
// reported the key. The X server delivers a client's events in order, so the application has then
// handled every window event that reached it before the key: a move the window manager made, for
// instance.
bool handled_events_up_to_now(const FixtureServer& server, const WindowId& window);

}  // namespace halvik::e2e
