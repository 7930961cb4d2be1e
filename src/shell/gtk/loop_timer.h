// Work the loop runs once at a given time, unless the timer goes first.
#pragma once

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

#include "shell/gtk/callbacks.h"

namespace halvik::shell {

class LoopTimer {
  public:
    using Clock = std::chrono::steady_clock;

    LoopTimer() = default;
    ~LoopTimer() { disarm(); }
    LoopTimer(const LoopTimer&) = delete;
    LoopTimer& operator=(const LoopTimer&) = delete;

    bool armed() const { return source_ != 0; }

    // Runs `fire` on the loop at `when` (at once when that has passed), in place of what was
    // armed before. The timer is no longer armed while `fire` runs, so it may arm it again.
    void arm_at(Clock::time_point when, std::function<void()> fire) {
        disarm();
        fire_ = std::move(fire);
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now());
        const auto milliseconds = static_cast<guint>(
            std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, G_MAXINT));
        source_ =
            g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, &LoopTimer::fired, this, nullptr);
    }

    void disarm() {
        if (source_ != 0) g_source_remove(source_);
        source_ = 0;
        fire_ = nullptr;
    }

  private:
    static gboolean fired(gpointer data) {
        auto& timer = *static_cast<LoopTimer*>(data);
        timer.source_ = 0;
        auto fire = std::move(timer.fire_);
        timer.fire_ = nullptr;
        callback_detail::guarded("timer", fire);
        return G_SOURCE_REMOVE;
    }

    guint source_ = 0;
    std::function<void()> fire_;
};

}  // namespace halvik::shell
