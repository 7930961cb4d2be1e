#include "shell/page_recovery.h"

#include <gtest/gtest.h>

#include <vector>

namespace halvik::shell {
namespace {

using namespace std::chrono_literals;
using Clock = PageRecovery::Clock;

struct End {
    Clock::duration after_start;  // since the process that ended was started
    Clock::duration since_last;   // since the end before it (ignored for the first)
    bool crashed;
    RenderingMode mode;
    RecoveryStep step;
};

struct RecoveryCase {
    const char* label;
    std::vector<End> ends;
};

// Each end is followed by the step's process starting at once.
std::vector<RecoveryStep> replay(const std::vector<End>& ends) {
    PageRecovery recovery;
    Clock::time_point now{};
    std::vector<RecoveryStep> steps;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const End& end = ends[i];
        if (i == 0) {
            recovery.process_started(now);
            now += end.after_start;
        } else {
            // The step before started a process `after_start` before this end, which must fit
            // `since_last`.
            now += end.since_last - end.after_start;
            recovery.process_started(now);
            now += end.after_start;
        }
        steps.push_back(recovery.process_ended(now, end.crashed, end.mode));
    }
    return steps;
}

TEST(PageRecovery, BringsThePageBackOnceThenLeavesItToTheUser) {
    constexpr auto sw = RenderingMode::Software;
    constexpr auto gpu = RenderingMode::Gpu;
    using S = RecoveryStep;
    const std::vector<RecoveryCase> cases = {
        {"one crash after load", {{5min, 0s, true, sw, S::Reload}}},
        {"killed for memory", {{5min, 0s, false, gpu, S::Reload}}},
        {"twice within a minute",
         {{5min, 0s, true, sw, S::Reload}, {30s, 40s, true, sw, S::ShowErrorPage}}},
        {"twice, a minute apart",
         {{5min, 0s, true, sw, S::Reload}, {2min, 2min, true, sw, S::Reload}}},
        {"a third within a minute of a second that was not",
         {{5min, 0s, true, sw, S::Reload},
          {2min, 2min, true, sw, S::Reload},
          {20s, 30s, true, sw, S::ShowErrorPage}}},
        {"dies starting on the GPU", {{2s, 0s, true, gpu, S::ReloadInSoftware}}},
        {"dies starting in software", {{2s, 0s, true, sw, S::Reload}}},
        {"dies late on the GPU", {{1min, 0s, true, gpu, S::Reload}}},
        {"ended for memory while starting on the GPU", {{2s, 0s, false, gpu, S::Reload}}},
        {"the GPU first, then software fails too",
         {{2s, 0s, true, gpu, S::ReloadInSoftware}, {3s, 5s, true, sw, S::ShowErrorPage}}},
        {"a reload that dies starting on the GPU still gets software",
         {{10min, 0s, true, gpu, S::Reload}, {1s, 3s, true, gpu, S::ReloadInSoftware}}},
    };
    for (const RecoveryCase& c : cases) {
        std::vector<RecoveryStep> expected;
        for (const End& end : c.ends) expected.push_back(end.step);
        EXPECT_EQ(replay(c.ends), expected) << c.label;
    }
}

}  // namespace
}  // namespace halvik::shell
