// The loopback sign-in listener offered to packaged pages as the service "oauth".
#pragma once

#include <memory>
#include <string_view>

#include "services/oauth/loopback_listener.h"
#include "shell/commands.h"
#include "shell/service.h"

namespace halvik {

class OAuthService : public shell::Service {
  public:
    OAuthService();
    std::string_view name() const override { return "oauth"; }
    // "start" and "cancel" run on the loop; neither waits for the browser.
    const shell::CommandTable* commands() const override { return &commands_; }

  private:
    // The listeners "start" has started and that still run: "cancel" stops only these.
    std::shared_ptr<oauth::RunningListeners> running_ = std::make_shared<oauth::RunningListeners>();
    shell::CommandTable commands_;
};

}  // namespace halvik
