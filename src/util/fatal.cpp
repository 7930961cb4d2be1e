#include "util/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace halvik {

void exit_now(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

void fatal(std::string_view message) {
    std::string line(message);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    exit_now(kFatalExitStatus);
}

void fatal(std::string_view message, std::string_view cause) {
    std::string line(message);
    line += ": ";
    line += cause;
    fatal(line);
}

}  // namespace halvik
