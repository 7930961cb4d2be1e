#include "harness/desktop_portal.h"

#include <sstream>

#include <nlohmann/json.hpp>

#include "harness/poll.h"
#include "harness/session_bus.h"

namespace halvik::e2e {

namespace {

// Debian's python3: python3-gi is installed for it, not for other Pythons earlier on PATH.
constexpr const char* kSystemPython = "/usr/bin/python3";
constexpr std::string_view kPortalName = "org.freedesktop.portal.Desktop";

std::string tool_path() {
    return std::string(HALVIK_SOURCE_DIR) + "/tests/e2e/tools/desktop_portal.py";
}

std::vector<std::string> serve_arguments(const PortalSetup& setup) {
    std::vector<std::string> argv{kSystemPython, tool_path(), "serve", "--version",
                                  std::to_string(setup.version)};
    if (setup.color_scheme) {
        argv.insert(argv.end(), {"--color-scheme", std::to_string(*setup.color_scheme)});
    }
    return argv;
}

}  // namespace

CommandResult run_desktop_portal_tool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {kSystemPython, tool_path()});
    return run_command(arguments, std::chrono::seconds(20));
}

DesktopPortal::DesktopPortal(const PortalSetup& setup, const std::filesystem::path& log_prefix)
    : portal_(serve_arguments(setup), log_prefix) {}

DesktopPortal::~DesktopPortal() {
    portal_.stop();
    std::string ignored;
    wait_for_bus_name_released(kPortalName, kSettleTimeout, ignored);
}

bool DesktopPortal::wait_ready(std::chrono::milliseconds timeout, std::string& why) {
    if (portal_.wait_for_line([](std::string_view line) { return line == "ready"; }, timeout))
        return true;
    std::ostringstream text;
    text << "the portal stand-in did not take " << kPortalName << " ("
         << (portal_.running() ? "still running" : "ended") << "); its output:";
    for (const auto& line : portal_.lines()) text << "\n  " << line;
    text << "\nits errors:\n" << portal_.error_text();
    why = text.str();
    return false;
}

std::string DesktopPortal::change(const std::string& name_space, const std::string& key,
                                  const std::string& value) {
    const auto result = run_desktop_portal_tool({"change", name_space, key, value});
    const auto answer = nlohmann::json::parse(result.out, nullptr, /*allow_exceptions=*/false);
    if (answer.is_object() && answer.value("ok", false)) return "";
    return "changing " + name_space + " " + key + " failed: " + result.out + result.err;
}

std::vector<std::string> DesktopPortal::calls() const {
    std::vector<std::string> calls;
    for (const auto& line : portal_.lines()) {
        if (line.starts_with("call ")) calls.push_back(line.substr(5));
    }
    return calls;
}

}  // namespace halvik::e2e
