// Other programs the packer runs: dpkg-deb, the desktop's cache tools, dpkg-query.
#pragma once

#include <string>
#include <vector>

#include "util/result.h"

namespace halvik::pack {

struct ProgramRun {
    bool succeeded = false;  // it ended by itself with status 0
    std::string output;      // what it wrote to standard output and error, the first 64 KiB
};

// Runs `argv` (its program looked up in PATH) with no input, and waits for it. Fails only when
// it cannot be started or waited for.
Result<ProgramRun> run_program(const std::vector<std::string>& argv);

// Whether `name` is an executable file in a folder of PATH.
bool has_program(const std::string& name);

}  // namespace halvik::pack
