// Work the loop runs once at a given time, unless the timer goes first: Backend::run_at.
#pragma once

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

#include "glib/callbacks.h"
#include "shell/backend.h"

namespace halvik::shell {

class LoopTimer final : public Scheduled {
  public:
    using Clock = std::chrono::steady_clock;

    // Runs `fire` on the loop at `when` (at once when that has passed).
    LoopTimer(Clock::time_point when, std::function<void()> fire) : fire_(std::move(fire)) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now());
        const auto milliseconds = static_cast<guint>(
            std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, G_MAXINT));
        source_ =
            g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, &LoopTimer::fired, this, nullptr);
    }
    ~LoopTimer() override {
        if (source_ != 0) g_source_remove(source_);
    }
    LoopTimer(const LoopTimer&) = delete;
    LoopTimer& operator=(const LoopTimer&) = delete;

  private:
    // `fire` may drop the timer: nothing of it is touched after.
    static gboolean fired(gpointer data) {
        auto& timer = *static_cast<LoopTimer*>(data);
        timer.source_ = 0;
        auto fire = std::move(timer.fire_);
        callback_detail::guarded("timer", fire);
        return G_SOURCE_REMOVE;
    }

    guint source_ = 0;
    std::function<void()> fire_;
};

}  // namespace halvik::shell
