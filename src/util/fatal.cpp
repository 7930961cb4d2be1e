#include "util/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

void fatal_errno(std::string_view message, int error_number) {
    char buffer[256];
    // The GNU strerror_r: returns the text, which may or may not be in `buffer`.
    fatal(message, ::strerror_r(error_number, buffer, sizeof buffer));
}

}  // namespace halvik
