#include "shell/webkit/web_engine.h"

#include <utility>

#include "shell/backend_host.h"
#include "shell/webkit/downloads.h"
#include "shell/webkit/page_layer.h"
#include "shell/webkit/web_context.h"

namespace halvik::shell {

WebEngineStart::WebEngineStart(RenderingState rendering, SandboxDemand demand,
                               std::unique_ptr<WebSandboxProbe> probe)
    : rendering_(std::move(rendering)), demand_(demand), probe_(std::move(probe)) {}

Result<WebEngineStart> WebEngineStart::begin(const ShellContext& context) {
    // The identity desktops match windows with: the bundle identifier names the desktop file
    // (and the Wayland app id), the product name the X window class and the task bar entry.
    RenderingState rendering = tune_web_environment(take_string(
        g_build_filename(g_get_user_data_dir(), context.bundle_identifier.c_str(), nullptr)));
    g_set_prgname(context.bundle_identifier.c_str());
    g_set_application_name(context.product_name.c_str());
    const auto demand = sandbox_demand(g_getenv("HALVIK_SANDBOX"));
    if (!demand) return fail(demand.error());
    // WebKit keeps its own files in the same folder.
    auto probe = std::make_unique<WebSandboxProbe>(take_string(
        g_build_filename(g_get_user_cache_dir(), context.bundle_identifier.c_str(), nullptr)));
    return WebEngineStart(std::move(rendering), *demand, std::move(probe));
}

Result<WebEngine> WebEngineStart::finish(BackendHost& host, bool wayland) && {
    const SandboxUnavailable unavailable = probe_->finish();
    const auto sandbox = sandbox_verdict(demand_, unavailable);
    if (!sandbox) return fail(sandbox.error());
    if (unavailable && !webkit_compat::runs_pages_without_sandbox())
        return fail("pages cannot run here: WebKitGTK 6.0 runs every page in its sandbox, and " +
                    *unavailable);
    if (!sandbox->notice.empty()) g_printerr("%s\n", sandbox->notice.c_str());
    WebEngine engine{make_web_context(host, sandbox->enabled, wayland), std::move(rendering_)};
    handle_web_view_downloads(host, engine.web_context.get());
    handle_notification_permissions(host, engine.web_context.get());
    return engine;
}

}  // namespace halvik::shell
