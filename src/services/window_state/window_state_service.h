// Remembers each window's size, position and state flags across runs.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/service.h"

namespace halvik {

inline constexpr std::uint32_t kAllStateAspects = 63;

class WindowStateService : public shell::Service {
  public:
    explicit WindowStateService(std::uint32_t aspects = kAllStateAspects) : aspects_(aspects) {}
    std::string_view name() const override { return "window-state"; }

  private:
    std::uint32_t aspects_;
};

}  // namespace halvik
