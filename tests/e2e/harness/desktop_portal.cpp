/*
 * Runs the portal script in two ways: one long-lived "serve" process held by DesktopPortal, and
 * short "change" runs that return a JSON answer. The served process's output lines are the record
 * from which calls() is read. Call wait_ready before starting an application that should find the
 * portal.
 */
#include "harness/desktop_portal.h"

#include <nlohmann/json.hpp>

#include "harness/desktop_tools.h"
#include "harness/poll.h"
#include "harness/session_bus.h"

namespace halvik::e2e {

namespace {

constexpr std::string_view kTool = "desktop_portal.py";
constexpr std::string_view kPortalName = "org.freedesktop.portal.Desktop";

std::vector<std::string> serve_arguments(const PortalSetup& setup) {
    std::vector<std::string> argv{"serve", "--version", std::to_string(setup.version)};
    // Without the option the setting is absent, which differs from passing 0, a present setting
    // with no preference.
    if (setup.color_scheme) {
        argv.insert(argv.end(), {"--color-scheme", std::to_string(*setup.color_scheme)});
    }
    return python_tool(kTool, argv);
}

}  // namespace

CommandResult run_desktop_portal_tool(std::vector<std::string> arguments) {
    return run_command(python_tool(kTool, arguments), std::chrono::seconds(20));
}

DesktopPortal::DesktopPortal(const PortalSetup& setup, const std::filesystem::path& log_prefix)
    : portal_(serve_arguments(setup), log_prefix) {}

DesktopPortal::~DesktopPortal() {
    portal_.stop();
    std::string ignored;
    wait_for_bus_name_released(kPortalName, kSettleTimeout, ignored);
}

bool DesktopPortal::wait_ready(std::chrono::milliseconds timeout, std::string& why) {
    return portal_.wait_ready(timeout,
                              "the portal stand-in did not take " + std::string(kPortalName), why);
}

std::string DesktopPortal::change(const std::string& name_space, const std::string& key,
                                  const std::string& value) {
    const auto result = run_desktop_portal_tool({"change", name_space, key, value});
    // Output that is not JSON gives a discarded value instead of an exception, so it ends in the
    // failure text below.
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
