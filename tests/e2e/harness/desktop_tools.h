// The desktop stand-ins and readers in tests/e2e/tools/ that are Python scripts: they run with
// Debian's own python3, for which python3-gi is installed (not for other Pythons earlier on PATH).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace halvik::e2e {

// The command line that runs tools/`script` with `arguments`.
std::vector<std::string> python_tool(std::string_view script,
                                     const std::vector<std::string>& arguments);

}  // namespace halvik::e2e
