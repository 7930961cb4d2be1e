// Key combinations grabbed for the whole X11 desktop through keybinder (an X grab on the root
// window, through GTK 3's own connection).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "shell/dbus/global_shortcuts.h"

namespace halvik::shell {

class KeybinderGrab final : public DesktopKeyGrab {
  public:
    KeybinderGrab();
    ~KeybinderGrab() override;
    KeybinderGrab(const KeybinderGrab&) = delete;
    KeybinderGrab& operator=(const KeybinderGrab&) = delete;

    Status grab(const Accelerator& accelerator, std::function<void()> pressed) override;
    bool holds_any() const override { return !grabbed_.empty(); }

  private:
    std::vector<std::unique_ptr<std::function<void()>>> grabbed_;  // once in place
};

}  // namespace halvik::shell
