// WebKit's web process sandbox for the application's web context. WebKit starts every web
// process through bubblewrap once the sandbox is on, and when the launcher fails it ends the
// whole application (a GLib error, not a failed page). So the launcher is tried here first, the
// way WebKit will run it, and the sandbox is turned on only where it starts.
#pragma once

#include <gio/gio.h>

#include <string>

#include "glib/gobject_ptr.h"
#include "shell/sandbox_policy.h"

namespace halvik::shell {

class WebSandboxProbe {
  public:
    // Starts the launcher in the background, unless the answer is known already: WebKit's own
    // switch is set, a program WebKit needs is missing, or the launcher started before under the
    // same facts (remembered in a file in `cache_dir`).
    explicit WebSandboxProbe(const std::string& cache_dir);
    WebSandboxProbe(const WebSandboxProbe&) = delete;
    WebSandboxProbe& operator=(const WebSandboxProbe&) = delete;

    // Waits for the launcher: nullopt when the sandbox starts here, else why not.
    SandboxUnavailable finish();

  private:
    std::string cache_dir_;
    std::string cache_file_;
    std::string key_;
    bool decided_ = false;
    SandboxUnavailable answer_;
    GObjectPtr<GSubprocess> launcher_;
};

}  // namespace halvik::shell
