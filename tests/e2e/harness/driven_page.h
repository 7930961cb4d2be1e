// A page of the packaged assets that a test drives step by step: the commands reserved for the
// application's own pages are reachable only from there. The page fetches its next step from the
// fixture server (/drive/1, /drive/2... as the test serves them), carries it out through the page
// bridge, and reports the outcome; every bridge event it listens for is reported as it arrives.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness/documents.h"
#include "harness/fixture_server.h"

namespace halvik::e2e {

class DrivenPage {
  public:
    // Writes the page as index.html into `assets_dir` (created when missing). It reports to
    // `server` and listens for the events named in `events`.
    DrivenPage(FixtureServer& server, const std::filesystem::path& assets_dir,
               const std::vector<std::string>& events);

    // The packaged documents with the main window opening the page from the assets.
    static Documents documents();

    // Waits until the page has loaded and holds the bridge.
    bool wait_ready(std::chrono::milliseconds timeout) const;

    // Has the page call `command` (with `args`, or with no argument at all) and returns how the
    // call settled: {"ok": true, "type", "value"} or {"ok": false, "type", "error"}. Null when
    // the page did not answer within `timeout`.
    nlohmann::json invoke(std::string_view command, std::optional<nlohmann::json> args,
                          std::chrono::milliseconds timeout);

    // Adds a frame showing `url` to the page, as a browser window landing on it would.
    bool open_frame(std::string_view url, std::chrono::milliseconds timeout);

    // The events received so far, as {"event", "payload"} in the order they arrived.
    std::vector<nlohmann::json> events() const;
    // Waits until at least `count` events have arrived and returns all of them.
    std::vector<nlohmann::json> wait_for_events(std::size_t count,
                                                std::chrono::milliseconds timeout) const;

  private:
    nlohmann::json run_step(nlohmann::json step, std::chrono::milliseconds timeout);

    FixtureServer& server_;
    int steps_ = 0;
};

}  // namespace halvik::e2e
