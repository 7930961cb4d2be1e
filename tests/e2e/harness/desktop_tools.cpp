/*
 * Builds the argument vector for a script in the source tree's tools directory: interpreter first,
 * then script path, then the caller's arguments unchanged.
 */
#include "harness/desktop_tools.h"

namespace halvik::e2e {

std::vector<std::string> python_tool(std::string_view script,
                                     const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{
        "/usr/bin/python3",
        std::string(HALVIK_SOURCE_DIR) + "/tests/e2e/tools/" + std::string(script)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

}  // namespace halvik::e2e
