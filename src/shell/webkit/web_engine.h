// What every window of the application shares in WebKit, started in two steps around the
// toolkit's own start: the environment WebKit reads and the sandbox's probe before, the web
// context after. Both toolkits start it the same way; where WebKitGTK 4.1 and 6.0 differ is in
// webkit_compat.h.
#pragma once

#include "shell/webkit/webkit_compat.h"

#include <memory>

#include "glib/gobject_ptr.h"
#include "shell/webkit/web_sandbox.h"
#include "shell/webkit/web_tuning.h"
#include "util/result.h"

namespace halvik::shell {

class BackendHost;
struct ShellContext;

struct WebEngine {
    GObjectPtr<WebKitWebContext> web_context;
    // How pages render here: software or the GPU, chosen at start, turned to software when a
    // page dies starting on the GPU.
    RenderingState rendering;
};

class WebEngineStart {
  public:
    // Before the toolkit starts, while the process has no other thread: how pages render, the
    // names desktops match windows with, the sandbox's demand read and its probe started (it
    // runs while the toolkit starts). Fails on a sandbox demand that cannot be read.
    static Result<WebEngineStart> begin(const ShellContext& context);

    // Once the toolkit runs: the sandbox's verdict (its notice on standard error) and the web
    // context, with downloads and notification permissions handled. `wayland`: the display is
    // a Wayland compositor's.
    Result<WebEngine> finish(BackendHost& host, bool wayland) &&;

  private:
    WebEngineStart(RenderingState rendering, SandboxDemand demand,
                   std::unique_ptr<WebSandboxProbe> probe);

    RenderingState rendering_;
    SandboxDemand demand_;
    std::unique_ptr<WebSandboxProbe> probe_;
};

}  // namespace halvik::shell
