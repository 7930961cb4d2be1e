// Whether pages run in WebKit's web process sandbox (bubblewrap): what the user asked for, what
// is known about this machine, and what start-up does about it. The probe that runs the sandbox
// launcher is the backend's (gtk/web_sandbox.*); everything it decides with is here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace halvik::shell {

// What HALVIK_SANDBOX asks for: unset or empty, the sandbox wherever it can start; "required",
// no start without it.
enum class SandboxDemand { WhereAvailable, Required };

// `value` is the variable's value, or null when it is not set. Any other value is refused: a
// misspelt "required" must not quietly run pages unsandboxed.
Result<SandboxDemand> sandbox_demand(const char* value);

// WebKit leaves its sandbox off, whatever the application asks, while
// WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS holds anything but "0" (or nothing). `value` is the
// variable's value or null; the answer is the cause to report, or nullopt.
std::optional<std::string> sandbox_switched_off(const char* value);

// Why the sandbox cannot start here, or nullopt when it can.
using SandboxUnavailable = std::optional<std::string>;

struct SandboxVerdict {
    bool enabled = false;
    // The one line start-up prints on stderr when pages run without the sandbox; "" otherwise.
    std::string notice;
};

// Refused, with the text start-up stops on, when the sandbox is required and cannot start.
Result<SandboxVerdict> sandbox_verdict(SandboxDemand demand, const SandboxUnavailable& unavailable);

// The cause of a launcher that ran and failed: what it wrote on stderr, on one line, or its exit
// status when it wrote nothing.
std::string launcher_failure(std::string_view program, std::string_view stderr_text,
                             int exit_status);

// Everything that decides whether the launcher starts a sandbox, so a probe that succeeded is
// run again only when one of them changes: a reboot, another launcher binary, another user, or
// the kernel's switches for user namespaces set otherwise.
struct SandboxFacts {
    std::string boot_id;
    std::string launcher;  // the launcher binary's path and identity (device, inode, size, time)
    unsigned uid = 0;
    std::string namespace_switches;
};

// What the running system says about `launcher_path`, read from /proc and the file system.
SandboxFacts current_sandbox_facts(const std::string& launcher_path);

// The facts as the one line a cache file keeps.
std::string sandbox_probe_key(const SandboxFacts& facts);

// Whether the cache file at `path` records a successful probe under `key`. A missing, unreadable
// or other file is a miss.
bool probe_succeeded_before(const std::string& path, std::string_view key);
Status remember_probe_success(const std::string& path, std::string_view key);

}  // namespace halvik::shell
