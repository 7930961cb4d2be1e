// One-shot HTTP listeners on 127.0.0.1 that wait for a browser to land on them and report the
// address it landed on. Each listener has a thread of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json_reader.h"
#include "util/result.h"

namespace halvik::oauth {

struct ListenerOptions {
    std::optional<std::vector<std::uint16_t>> ports;  // nothing: one port the system picks
    std::optional<std::string> response;              // nothing: the built-in page
};

// Both keys optional, null meaning absent; other keys ignored.
Status read_value(json::Reader& reader, ListenerOptions& options);

// Receives the event ("oauth://url" or "oauth://invalid-url") and its payload as JSON text.
using EmitEvent = std::function<void(std::string_view event, std::string payload_json)>;
using DiagnosticLog = std::function<void(std::string_view line)>;

// Binds and starts the listener's thread; returns the bound port. Failure texts are the
// system's ("Address already in use (os error 98)"), or "could not resolve to any addresses"
// for an empty port list.
Result<std::uint16_t> start_listener(const ListenerOptions& options, EmitEvent emit,
                                     DiagnosticLog log);

// Sends the stop marker to the listener on `port`.
Status stop_listener(std::uint16_t port);

}  // namespace halvik::oauth
