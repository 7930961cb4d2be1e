#include "shell/webkit/web_sandbox.h"

#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace halvik::shell {

namespace {

// The programs WebKitGTK runs for its sandbox. They are fixed when WebKit is built, not looked
// up on PATH; these are the ones of Debian's (and upstream's default) build.
constexpr const char* kLauncher = "/usr/bin/bwrap";
constexpr const char* kBusProxy = "/usr/bin/xdg-dbus-proxy";

// Why `program`, which the Debian package `package` installs, cannot be run; nullopt when it can.
SandboxUnavailable missing(const char* program, const char* package) {
    if (::access(program, X_OK) == 0) return std::nullopt;
    return std::string("cannot run ") + program + ": " + std::strerror(errno) + " (the package " +
           package + " provides it)";
}

}  // namespace

WebSandboxProbe::WebSandboxProbe(const std::string& cache_dir)
    : cache_dir_(cache_dir),
      cache_file_(take_string(g_build_filename(cache_dir.c_str(), "web-sandbox-probe", nullptr))) {
    answer_ = sandbox_switched_off(g_getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"));
    if (!answer_) answer_ = missing(kLauncher, "bubblewrap");
    // WebKit starts the session bus's filtering proxy with the first sandboxed web process.
    if (!answer_) answer_ = missing(kBusProxy, "xdg-dbus-proxy");
    if (answer_) {
        decided_ = true;
        return;
    }
    key_ = sandbox_probe_key(current_sandbox_facts(kLauncher));
    if (probe_succeeded_before(cache_file_, key_)) {
        decided_ = true;
        return;
    }
    // The namespaces WebKit asks for a web process, and the mounts bubblewrap itself makes for
    // one: where a container or the kernel refuses any of them, this fails as a web process
    // would.
    ErrorSlot error;
    launcher_ = GObjectPtr<GSubprocess>::adopt(
        g_subprocess_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                                                       G_SUBPROCESS_FLAGS_STDERR_PIPE),
                         error.out(), kLauncher, "--die-with-parent", "--unshare-pid",
                         "--unshare-uts", "--unshare-ipc", "--unshare-net", "--ro-bind", "/", "/",
                         "--proc", "/proc", "--dev", "/dev", "true", nullptr));
    if (!launcher_) {
        answer_ = std::string("cannot run ") + kLauncher + ": " + error.message();
        decided_ = true;
    }
}

SandboxUnavailable WebSandboxProbe::finish() {
    if (decided_) return answer_;
    decided_ = true;
    gchar* said = nullptr;
    ErrorSlot error;
    if (!g_subprocess_communicate_utf8(launcher_.get(), nullptr, nullptr, nullptr, &said,
                                       error.out())) {
        answer_ = std::string("cannot run ") + kLauncher + ": " + error.message();
        return answer_;
    }
    const std::string stderr_text = take_string(said);
    if (g_subprocess_get_successful(launcher_.get())) {
        // Where it cannot be kept the next start tries again, which costs only time.
        g_mkdir_with_parents(cache_dir_.c_str(), 0700);
        if (auto kept = remember_probe_success(cache_file_, key_); !kept)
            g_log("Halvik", G_LOG_LEVEL_DEBUG, "the sandbox probe's result is not kept in %s: %s",
                  cache_file_.c_str(), kept.error().c_str());
        return answer_;
    }
    const int status = g_subprocess_get_if_exited(launcher_.get())
                           ? g_subprocess_get_exit_status(launcher_.get())
                           : 128 + g_subprocess_get_term_sig(launcher_.get());
    answer_ = launcher_failure(kLauncher, stderr_text, status);
    return answer_;
}

}  // namespace halvik::shell
