/*
 * Tries out bwrap and unshare with a trivial command and keeps each answer in a function-local
 * static, so later calls in the same process start nothing.
 */
#include "harness/sandbox_support.h"

#include "harness/run_command.h"

namespace halvik::e2e {

std::optional<std::string> sandbox_refused_here() {
    static const std::optional<std::string> refusal = []() -> std::optional<std::string> {
        const CommandResult result = run_command({"/usr/bin/bwrap", "--ro-bind", "/", "/", "true"});
        if (result.ok()) return std::nullopt;
        // A refusal without any error output still gets a text, such as "exit status 1".
        std::string said =
            result.err.empty() ? "exit status " + std::to_string(result.exit_code) : result.err;
        while (!said.empty() && said.back() == '\n') said.pop_back();
        return said;
    }();
    return refusal;
}

bool private_mounts_possible() {
    static const bool possible = run_command({"/usr/bin/unshare", "--mount", "true"}).ok();
    return possible;
}

}  // namespace halvik::e2e
