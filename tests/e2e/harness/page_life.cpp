#include "harness/page_life.h"

#include <cstdlib>

#include "harness/pages.h"
#include "harness/poll.h"
#include "harness/x_input.h"

namespace halvik::e2e {

namespace {

// How long one key press is given to reach the page before it is pressed again.
constexpr std::chrono::milliseconds kKeyRoundTrip = 1s;

}  // namespace

std::string living_page() {
    return html_page(R"(<script>
  var token = Math.random().toString(36).slice(2) + Date.now().toString(36);
  var count = 0;
  function beat() {
    count += 1;
    fetch('/life?token=' + token + '&count=' + count);
  }
  beat();
  setInterval(beat, 200);
  var keys = 0;
  window.addEventListener('keydown', function () { keys += 1; fetch('/key?n=' + keys); }, true);
</script>)",
                     "<p>alive</p>");
}

std::vector<PageLife> page_lives(const FixtureServer& server) {
    std::vector<PageLife> lives;
    for (const auto& request : server.requests()) {
        if (request.path != "/life") continue;
        // "/life?token=T&count=N", as the page writes it.
        const auto token_at = request.target.find("token=");
        const auto count_at = request.target.find("&count=");
        if (token_at == std::string::npos || count_at == std::string::npos) continue;
        PageLife life{request.target.substr(token_at + 6, count_at - token_at - 6),
                      std::atoi(request.target.c_str() + count_at + 7)};
        bool known = false;
        for (auto& seen : lives) {
            if (seen.token != life.token) continue;
            known = true;
            if (life.count > seen.count) seen.count = life.count;
        }
        if (!known) lives.push_back(life);
    }
    return lives;
}

std::optional<PageLife> wait_for_life(const FixtureServer& server, const std::string& token,
                                      int count, std::chrono::milliseconds timeout) {
    return poll_until(timeout, [&]() -> std::optional<PageLife> {
        for (const auto& life : page_lives(server)) {
            if ((token.empty() || life.token == token) && life.count > count) return life;
        }
        return std::nullopt;
    });
}

bool handled_events_up_to_now(const FixtureServer& server, const WindowId& window) {
    const auto keys = [&] {
        std::size_t count = 0;
        for (const auto& request : server.requests()) count += request.path == "/key";
        return count;
    };
    const std::size_t before = keys();
    if (!activate(window)) return false;
    // Shift alone types nothing and triggers nothing. The web view sometimes drops the first key
    // it gets soon after start, so the key is pressed again until the page has seen one.
    return poll_until(kSettleTimeout, [&] {
        press_keys("shift");
        return poll_until(kKeyRoundTrip, [&] { return keys() > before; });
    });
}

}  // namespace halvik::e2e
