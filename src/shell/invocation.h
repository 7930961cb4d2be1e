// One page call through the bridge, handed to a command of the application or of a service.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/window.h"
#include "util/files/byte_source.h"
#include "util/result.h"

namespace halvik::shell {

// Settles the page's promise with JSON text. Either call may come from any thread; the first one
// wins.
class InvocationReply {
  public:
    virtual ~InvocationReply() = default;
    virtual void resolve(std::string json_value) = 0;
    virtual void reject(std::string json_value) = 0;
};

class Invocation {
  public:
    using Parts = std::vector<ByteSource>;

    Invocation(std::string command, std::string payload_json, Window window, std::string origin,
               std::unique_ptr<InvocationReply> reply, Parts parts = {})
        : command_(std::move(command)),
          payload_json_(std::move(payload_json)),
          window_(std::move(window)),
          origin_(std::move(origin)),
          reply_(std::move(reply)),
          parts_(std::move(parts)) {}

    const std::string& command() const { return command_; }
    // The argument object the page passed, as JSON text.
    const std::string& payload_json() const { return payload_json_; }
    const Window& window() const { return window_; }
    // The serialized origin of the calling frame, as the web engine marked the relay's post.
    const std::string& origin() const { return origin_; }
    // Byte arrays the call carried beside its JSON text, which names them
    // {"__halvik_part__":N}; the command's decoder takes them.
    Parts& parts() { return parts_; }

    // Success resolves the page's promise with null; a failure rejects it with its text.
    void settle(const Status& outcome);
    // Success resolves it with the JSON value; a failure rejects it with its text.
    void settle(const Result<std::string>& json_value);

  private:
    std::string command_;
    std::string payload_json_;
    Window window_;
    std::string origin_;
    std::unique_ptr<InvocationReply> reply_;
    Parts parts_;
};

}  // namespace halvik::shell
