#include "shell/page_recovery.h"

namespace halvik::shell {

RecoveryStep PageRecovery::process_ended(Clock::time_point at, bool crashed, RenderingMode mode) {
    const bool starting = started_ && at - *started_ < kStartingTime;
    const bool repeated = last_end_ && at - *last_end_ < kRepeatTime;
    last_end_ = at;
    // A GPU driver that crashes every web process as it sets up would take the page down on
    // each reload; software rendering is the one change that can help, so it comes first, even
    // after an earlier end. It happens at most once: from then on the mode is software.
    if (crashed && starting && mode == RenderingMode::Gpu) return RecoveryStep::ReloadInSoftware;
    return repeated ? RecoveryStep::ShowErrorPage : RecoveryStep::Reload;
}

}  // namespace halvik::shell
