// The loopback sign-in listener offered to packaged pages.
#pragma once

#include <string_view>

#include "shell/service.h"

namespace halvik {

class OAuthService : public shell::Service {
  public:
    std::string_view name() const override { return "oauth"; }
};

}  // namespace halvik
