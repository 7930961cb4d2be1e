// One-shot HTTP listeners on 127.0.0.1 that wait for a browser to land on them and report the
// address it landed on. Each listener has a thread of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"
#include "util/text/json_reader.h"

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

class StopSignal;

// The listeners of this application that are still running, by port: the only ones a page may
// stop. Shared with the listeners' threads, each of which takes itself out as it ends.
class RunningListeners {
  public:
    // Tells the listener on `port` to stop and forgets it; false when none of these is there.
    bool stop(std::uint16_t port);

    void add(std::uint16_t port, std::shared_ptr<StopSignal> signal);
    // Takes out the listener on `port` when `signal` is still its own.
    void remove(std::uint16_t port, const StopSignal& signal);

  private:
    std::mutex mutex_;
    std::map<std::uint16_t, std::shared_ptr<StopSignal>> listeners_;
};

// Binds and starts the listener's thread; returns the bound port. Failure texts are the
// system's ("Address already in use (os error 98)"), or "could not resolve to any addresses"
// for an empty port list.
Result<std::uint16_t> start_listener(const ListenerOptions& options, EmitEvent emit,
                                     DiagnosticLog log,
                                     const std::shared_ptr<RunningListeners>& running);

// Stops the listener on `port` if it is one of `running`. Any other port is refused with a text
// that says so, and nothing is sent to it: it may belong to another program.
Status stop_listener(std::uint16_t port, RunningListeners& running);

}  // namespace halvik::oauth
