// The loopback sign-in listener offered to packaged pages as the service "oauth".
#pragma once

#include <memory>
#include <string_view>

#include "services/oauth/loopback_listener.h"
#include "shell/service.h"

namespace halvik {

class OAuthService : public shell::Service {
  public:
    std::string_view name() const override { return "oauth"; }
    // "start" and "cancel" run here on the loop; neither waits for the browser.
    bool handle_command(std::string_view command, shell::Invocation& invocation) override;

  private:
    // The listeners "start" has started and that still run: "cancel" stops only these.
    std::shared_ptr<oauth::RunningListeners> running_ = std::make_shared<oauth::RunningListeners>();
};

}  // namespace halvik
