// What a window does when the process that renders its page ends under it (a crash, the
// system's memory limit, a driver fault): the page is brought back by itself once; a page that
// ends again soon after gets the error page and waits for the user's Retry; a process that dies
// as it starts while pages render on the GPU is taken as the GPU's fault, so the page comes back
// rendered in software, and the machine is remembered for the next start.
#pragma once

#include <chrono>
#include <optional>

#include "util/desktop/rendering_choice.h"

namespace halvik::shell {

enum class RecoveryStep {
    Reload,            // load the page again as it was
    ReloadInSoftware,  // render in software from now on, remember that, and load it again
    ShowErrorPage,     // the error page, with Retry (PageFault::PageStopped)
};

class PageRecovery {
  public:
    using Clock = std::chrono::steady_clock;

    // A process that dies this soon after it started is taken to have died starting.
    static constexpr auto kStartingTime = std::chrono::seconds(10);
    // A second end this soon after the one before stops the automatic reloads.
    static constexpr auto kRepeatTime = std::chrono::minutes(1);

    // A process started for the view at `at`: the window's first page, or a page brought back.
    void process_started(Clock::time_point at) { started_ = at; }

    // The view's process ended at `at`. `crashed`: it crashed, rather than being ended for its
    // memory or by the application. `mode`: how pages render at the moment.
    RecoveryStep process_ended(Clock::time_point at, bool crashed, RenderingMode mode);

  private:
    std::optional<Clock::time_point> started_;
    std::optional<Clock::time_point> last_end_;
};

}  // namespace halvik::shell
