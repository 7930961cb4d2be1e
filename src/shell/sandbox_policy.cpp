/*
 * Turns the environment's wishes and the outcome of a sandbox check into a verdict: run sandboxed,
 * run without it and say why, or fail because the sandbox was required. It also builds a key from
 * the facts a successful probe depends on and stores it in a file. A later start whose facts give
 * the same key can tell that the probe succeeded before; a changed fact gives another key, and the
 * old success no longer counts.
 */
#include "shell/sandbox_policy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "util/files/atomic_file.h"
#include "util/files/regular_file.h"

namespace halvik::shell {

namespace {

constexpr std::size_t kSmallFile = 4096;

// `text` on one line: runs of line breaks and blanks become one space, none at either end.
std::string one_line(std::string_view text) {
    std::string line;
    bool space = false;
    for (const char c : text) {
        if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
            // A blank is only noted here and written before the next visible character, so leading
            // and trailing ones vanish: "  a \n b " becomes "a b".
            space = !line.empty();
            continue;
        }
        if (space) line += ' ';
        space = false;
        line += c;
    }
    return line;
}

// A file of /proc as one line, or "-" where this kernel has no such file.
std::string proc_value(const char* path) {
    auto text = read_regular_file(path, kSmallFile);
    return text ? one_line(*text) : "-";
}

}  // namespace

// An empty value counts as unset. Any other text than "required" is an error, so a misspelt demand
// does not quietly become the optional mode.
Result<SandboxDemand> sandbox_demand(const char* value) {
    if (value == nullptr || *value == '\0') return SandboxDemand::WhereAvailable;
    if (std::strcmp(value, "required") == 0) return SandboxDemand::Required;
    // Quoted as it is, blanks and all, but on one line.
    std::string quoted(value);
    for (char& c : quoted) {
        // Without the cast, bytes of UTF-8 text above 0x7F would be negative where char is signed,
        // and would be replaced too.
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    }
    return fail("HALVIK_SANDBOX is \"" + quoted + "\"; it may only be \"required\" or left unset");
}

std::optional<std::string> sandbox_switched_off(const char* value) {
    if (value == nullptr || *value == '\0' || std::strcmp(value, "0") == 0) return std::nullopt;
    return std::string("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set");
}

Result<SandboxVerdict> sandbox_verdict(SandboxDemand demand,
                                       const SandboxUnavailable& unavailable) {
    // An empty `unavailable` means that nothing stops the sandbox; otherwise it holds the reason.
    if (!unavailable) return SandboxVerdict{true, {}};
    if (demand == SandboxDemand::Required)
        return fail("HALVIK_SANDBOX=required, but the web process sandbox cannot start: " +
                    *unavailable);
    return SandboxVerdict{
        false, "The web process sandbox cannot start, pages run without it: " + *unavailable};
}

std::string launcher_failure(std::string_view program, std::string_view stderr_text,
                             int exit_status) {
    std::string said = one_line(stderr_text);
    if (!said.empty()) return said;
    return std::string(program) + " exited with status " + std::to_string(exit_status);
}

SandboxFacts current_sandbox_facts(const std::string& launcher_path) {
    SandboxFacts facts;
    facts.boot_id = proc_value("/proc/sys/kernel/random/boot_id");
    facts.uid = ::geteuid();
    struct stat status {};
    facts.launcher = launcher_path;
    // A launcher that cannot be examined leaves just its path, so the key changes once it is
    // installed. Replacing it changes its inode, size or modification time, and so the key.
    if (::stat(launcher_path.c_str(), &status) == 0) {
        facts.launcher += " " + std::to_string(status.st_dev) + ":" +
                          std::to_string(status.st_ino) + " " + std::to_string(status.st_size) +
                          " " + std::to_string(status.st_mtim.tv_sec) + "." +
                          std::to_string(status.st_mtim.tv_nsec);
    }
    // Debian's switch, the general limit, and Ubuntu's AppArmor restriction.
    for (const char* path :
         {"/proc/sys/kernel/unprivileged_userns_clone", "/proc/sys/user/max_user_namespaces",
          "/proc/sys/kernel/apparmor_restrict_unprivileged_userns"}) {
        // A missing switch still takes its place as "-", for example "- 15000 1", so values do not
        // shift from one switch to another.
        facts.namespace_switches +=
            (facts.namespace_switches.empty() ? "" : " ") + proc_value(path);
    }
    return facts;
}

std::string sandbox_probe_key(const SandboxFacts& facts) {
    // The key is kept to one line, whatever the launcher's path contains, because the file holds
    // it with a line break as its end.
    return one_line("boot " + facts.boot_id + " uid " + std::to_string(facts.uid) + " launcher " +
                    facts.launcher + " userns " + facts.namespace_switches);
}

bool probe_succeeded_before(const std::string& path, std::string_view key) {
    auto text = read_regular_file(path, kSmallFile);
    // The whole content must match, line break included; an unreadable file counts as no earlier
    // success.
    return text && *text == std::string(key) + "\n";
}

Status remember_probe_success(const std::string& path, std::string_view key) {
    return write_file_atomically(path, std::string(key) + "\n");
}

}  // namespace halvik::shell
