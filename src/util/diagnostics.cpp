#include "util/diagnostics.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace halvik {

bool diagnostics_wanted(const char* messages_debug) {
    if (messages_debug == nullptr) return false;
    const std::string_view domains(messages_debug);
    std::size_t start = 0;
    while (start <= domains.size()) {
        std::size_t end = domains.find_first_of(" ,", start);
        if (end == std::string_view::npos) end = domains.size();
        const std::string_view domain = domains.substr(start, end - start);
        if (domain == "all" || domain == "Halvik") return true;
        start = end + 1;
    }
    return false;
}

void log_diagnostic(std::string_view line) {
    // Read once: the environment is not changed after start-up.
    static const bool wanted = diagnostics_wanted(std::getenv("G_MESSAGES_DEBUG"));
    if (!wanted) return;
    std::string whole = "Halvik-DEBUG: ";
    whole += line;
    whole += '\n';
    // One write, so lines of different threads do not interleave.
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, whole.data(), whole.size());
}

}  // namespace halvik
