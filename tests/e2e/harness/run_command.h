// Running a desktop tool (xprop, xdotool, xwininfo...) and capturing what it prints. Arguments are
// passed as a vector straight to the program: no shell ever sees them.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace halvik::e2e {

struct CommandResult {
    int exit_code = -1;  // -1 when the tool did not exit normally (signal, timeout, not found)
    bool timed_out = false;
    long peak_rss_kib = 0;  // bounds the program's largest resident set: ExitStatus says how
    std::string out;
    std::string err;

    bool ok() const { return exit_code == 0; }
};

// Runs argv[0] (looked up on PATH) with the test's own environment. Kills it after `timeout`.
CommandResult run_command(const std::vector<std::string>& argv,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The command line for messages: arguments joined by spaces.
std::string describe(const std::vector<std::string>& argv);

}  // namespace halvik::e2e
