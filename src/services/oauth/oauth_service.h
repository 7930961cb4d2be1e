// The loopback sign-in listener offered to packaged pages as the service "oauth".
#pragma once

#include <string_view>

#include "shell/service.h"

namespace halvik {

class OAuthService : public shell::Service {
  public:
    std::string_view name() const override { return "oauth"; }
    // "start" and "cancel" run here on the loop; neither waits for the browser.
    bool handle_command(std::string_view command, shell::Invocation& invocation) override;
};

}  // namespace halvik
