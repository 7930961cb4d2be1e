#include "harness/global_shortcuts_portal.h"

#include <sstream>

#include "harness/poll.h"
#include "harness/run_command.h"
#include "harness/session_bus.h"

namespace halvik::e2e {

namespace {

// Debian's python3: python3-gi is installed for it, not for other Pythons earlier on PATH.
constexpr const char* kSystemPython = "/usr/bin/python3";
constexpr std::string_view kPortalName = "org.freedesktop.portal.Desktop";
constexpr std::string_view kCallPrefix = "call ";

std::string tool_path() {
    return std::string(HALVIK_SOURCE_DIR) + "/tests/e2e/tools/global_shortcuts_portal.py";
}

// Turns the mode into the script's flags; Grants adds none, being what the script does by default.
std::vector<std::string> serve_arguments(ShortcutsPortalMode mode) {
    std::vector<std::string> argv{kSystemPython, tool_path(), "serve"};
    switch (mode) {
        case ShortcutsPortalMode::Grants:
            break;
        case ShortcutsPortalMode::DeclinesSession:
            argv.insert(argv.end(), {"--refuse", "create"});
            break;
        case ShortcutsPortalMode::DeclinesBinding:
            argv.insert(argv.end(), {"--refuse", "bind"});
            break;
        case ShortcutsPortalMode::AssignsNoKey:
            argv.push_back("--no-trigger");
            break;
        case ShortcutsPortalMode::WithoutInterface:
            argv.push_back("--without-interface");
            break;
    }
    return argv;
}

}  // namespace

GlobalShortcutsPortal::GlobalShortcutsPortal(ShortcutsPortalMode mode,
                                             const std::filesystem::path& log_prefix)
    : portal_(serve_arguments(mode), log_prefix) {}

GlobalShortcutsPortal::~GlobalShortcutsPortal() {
    // Stopped here rather than left to the member's destructor, which runs after this body: the
    // wait below would otherwise watch a name that is still owned. A timeout is ignored, as a
    // destructor has no one to tell.
    portal_.stop();
    std::string ignored;
    wait_for_bus_name_released(kPortalName, kSettleTimeout, ignored);
}

bool GlobalShortcutsPortal::wait_ready(std::chrono::milliseconds timeout, std::string& why) {
    if (portal_.wait_for_line([](std::string_view line) { return line == "ready"; }, timeout))
        return true;
    why = "the global shortcuts stand-in did not take " + std::string(kPortalName) + " (" +
          (portal_.running() ? "still running" : "ended") + "); " + transcript();
    return false;
}

std::vector<nlohmann::json> GlobalShortcutsPortal::calls() const {
    std::vector<nlohmann::json> calls;
    for (const auto& line : portal_.lines()) {
        if (!line.starts_with(kCallPrefix)) continue;
        // For the line `call {"method":"X"}` the first five characters are dropped and the rest is
        // parsed. Text that does not parse to an object is skipped without an error.
        auto call = nlohmann::json::parse(line.substr(kCallPrefix.size()), nullptr, false);
        if (call.is_object()) calls.push_back(std::move(call));
    }
    return calls;
}

std::optional<nlohmann::json> GlobalShortcutsPortal::wait_for_call(
    const std::string& method, std::chrono::milliseconds timeout) const {
    // Each poll goes through the calls from the start, so one made before this wait counts too,
    // and the earliest match is returned.
    return poll_until(timeout, [&]() -> std::optional<nlohmann::json> {
        for (auto& call : calls())
            if (call.value("method", "") == method) return call;
        return std::nullopt;
    });
}

std::string GlobalShortcutsPortal::activate(const std::string& id) const {
    const auto result = run_command({kSystemPython, tool_path(), "activate", id}, 20s);
    const auto answer = nlohmann::json::parse(result.out, nullptr, /*allow_exceptions=*/false);
    // Success needs a JSON object with "ok" true. Empty or unparsable output counts as failure,
    // and both output streams go into the message.
    if (answer.is_object() && answer.value("ok", false)) return "";
    return "pressing " + id + " failed: " + result.out + result.err;
}

std::string GlobalShortcutsPortal::transcript() const {
    std::ostringstream text;
    text << "the stand-in's output:";
    for (const auto& line : portal_.lines()) text << "\n  " << line;
    text << "\nits errors:\n" << portal_.error_text();
    return text.str();
}

}  // namespace halvik::e2e
