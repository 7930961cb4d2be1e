// Reading what fixture pages observed when a test needs more than the first report of a name:
// every report in arrival order, waiting for the n-th, and a report function pages can call
// even while they navigate away.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness/fixture_server.h"

namespace halvik::e2e {

// A <script> defining report(name, fields): sends `fields` with "name" set to the page's own
// origin as a beacon, which the browser delivers even while the page unloads. The report travels
// in the query of POST /beacon, so the server's log of requests keeps every one in order.
std::string beacon_report_script();

// Every beacon report `server` received under `name`, in the order they arrived (also those it
// received as a proxy, for pages of other host names).
std::vector<nlohmann::json> reports_named(const FixtureServer& server, std::string_view name);

// Waits until `server` holds at least `count` reports under `name` and returns them all (fewer
// when `timeout` passes first).
std::vector<nlohmann::json> wait_for_reports(const FixtureServer& server, std::string_view name,
                                             std::size_t count, std::chrono::milliseconds timeout);

// The GET requests `server` received for `path`.
std::size_t count_gets(const FixtureServer& server, std::string_view path);

}  // namespace halvik::e2e
