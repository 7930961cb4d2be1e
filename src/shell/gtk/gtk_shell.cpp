#include "shell/gtk/gtk_shell.h"

#include <glib-unix.h>

#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include "shell/app.h"
#include "shell/gtk/callbacks.h"
#include "shell/gtk/color_scheme.h"
#include "shell/gtk/downloads.h"
#include "shell/gtk/launcher_entry.h"
#include "shell/gtk/notification_clicks.h"
#include "shell/gtk/page_layer.h"
#include "shell/gtk/single_instance.h"
#include "shell/gtk/tray.h"
#include "shell/gtk/tray_image.h"
#include "shell/gtk/web_context.h"
#include "shell/gtk/web_sandbox.h"
#include "shell/gtk/web_tuning.h"
#include "shell/gtk/web_window.h"
#include "util/bus_name.h"

namespace halvik::shell {

namespace {

// Why GTK found no display, with the names it tried.
std::string no_display() {
    std::string tried;
    for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* value = g_getenv(variable);
        if (value == nullptr || *value == '\0') continue;
        tried += (tried.empty() ? "" : " or ") + std::string(variable) + "=" + value;
    }
    if (tried.empty()) return "no display (DISPLAY and WAYLAND_DISPLAY are empty)";
    return "cannot open display " + tried;
}

// The window icon (task bar, window switcher) is the application's own image, offered at the
// sizes window managers pick from.
void set_default_icon(const ShellContext& context) {
    const auto decoded = decode_app_image(context.tray_icon_png);
    GdkPixbuf* source = decoded.get();
    if (source == nullptr) return;
    std::vector<GObjectPtr<GdkPixbuf>> sizes;
    GList* icons = nullptr;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        sizes.push_back(GObjectPtr<GdkPixbuf>::adopt(
            gdk_pixbuf_scale_simple(source, size, size, GDK_INTERP_BILINEAR)));
        icons = g_list_append(icons, sizes.back().get());
    }
    gtk_window_set_default_icon_list(icons);
    g_list_free(icons);
}

gboolean exit_on_signal(gpointer data) {
    static_cast<App*>(data)->exit(0);
    return G_SOURCE_CONTINUE;
}

}  // namespace

Result<std::unique_ptr<Backend>> start_backend(AppCore& core, std::function<void()> reopen) {
    const ShellContext& context = core.context;
    // The identity desktops match windows with: the bundle identifier names the desktop file
    // (and the Wayland app id), the product name the X window class and the task bar entry.
    GCharPtr data_dir(
        g_build_filename(g_get_user_data_dir(), context.bundle_identifier.c_str(), nullptr));
    RenderingState rendering = tune_web_environment(data_dir.get());
    g_set_prgname(context.bundle_identifier.c_str());
    g_set_application_name(context.product_name.c_str());
    const auto sandbox_demanded = sandbox_demand(g_getenv("HALVIK_SANDBOX"));
    if (!sandbox_demanded) return fail(sandbox_demanded.error());
    // The probe runs while GTK starts; WebKit keeps its own files in the same folder.
    WebSandboxProbe sandbox_probe(take_string(
        g_build_filename(g_get_user_cache_dir(), context.bundle_identifier.c_str(), nullptr)));
    if (!gtk_init_check(nullptr, nullptr)) return fail("failed to initialise GTK: " + no_display());
    gdk_set_program_class(context.product_name.c_str());  // after GTK has set its own

    auto shell = std::make_unique<GtkShell>(core);
    shell->rendering = std::move(rendering);
    shell->loop = BoxedPtr<GMainLoop>::adopt(g_main_loop_new(nullptr, FALSE));
    // A click on a notification brings the application back as starting it again does.
    shell->notification_clicks = NotificationClicks::watch(reopen);
    claim_single_instance(*shell, std::move(reopen));
    set_default_icon(context);
    follow_color_scheme(*shell);
    const auto sandbox = sandbox_verdict(*sandbox_demanded, sandbox_probe.finish());
    if (!sandbox) return fail(sandbox.error());
    if (!sandbox->notice.empty()) g_printerr("%s\n", sandbox->notice.c_str());
    shell->web_context = make_web_context(*shell, sandbox->enabled);
    handle_web_view_downloads(*shell);
    for (const auto& grant : context.remote_bridge_grants)
        shell->notification_origins.push_back("https://" + grant.domain);
    handle_notification_permissions(*shell);
    create_tray(*shell);
    // The desktop file is named by the application's bus name, as the notifications say.
    shell->launcher_entry = LauncherEntry::open(bus_name_for(context.bundle_identifier));

    // A logout, `kill` or Ctrl+C in a terminal ends the loop like Quit, so services save.
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP})
        g_unix_signal_add(signal_number, exit_on_signal, core.app);
    return std::unique_ptr<Backend>(std::move(shell));
}

GtkShell::GtkShell(AppCore& core_in) : core(core_in) {}

GtkShell::~GtkShell() = default;

GtkShell& gtk_shell(AppCore& core) {
    // The one backend compiled in is this one.
    return static_cast<GtkShell&>(*core.backend);
}

void GtkShell::post(std::function<void()> work) {
    post_to_loop(std::move(work));
}

void GtkShell::run() {
    g_main_loop_run(loop.get());
}

void GtkShell::quit() {
    // The desktop forgets the shortcut with the session, so another program may take it.
    if (portal_shortcuts) portal_shortcuts->close();
    // The process ends without tearing down: the dock's count goes now.
    if (launcher_entry) launcher_entry->clear();
    g_main_loop_quit(loop.get());
}

bool GtkShell::has_way_back() const {
    // keybinder's grabs are kept only once they are in place.
    if (!shortcut_handlers.empty()) return true;
    if (portal_shortcuts && portal_shortcuts->working()) return true;
    return tray && tray->registered();
}

WaysBack GtkShell::ways_back() const {
    WaysBack ways;
    ways.shortcut = !shortcut_handlers.empty() || (portal_shortcuts && portal_shortcuts->working());
    ways.tray_item = tray && tray->registered();
    ways.old_style_tray = tray && tray->old_style_tray();
    // A panel may come up after the application (at login they start side by side), and the
    // portal answers for a shortcut when it has asked the user.
    ways.may_come = (tray && !ways.tray_item) || (portal_shortcuts && !ways.shortcut);
    return ways;
}

void GtkShell::post_after(std::chrono::milliseconds delay, std::function<void()> work) {
    post_to_loop_after(delay, std::move(work));
}

Result<std::unique_ptr<NativeWindow>> GtkShell::create_window(const WindowSpec& window_spec) {
    auto window = WebWindow::create(*this, window_spec);
    if (!window) return fail(window.error());
    return std::unique_ptr<NativeWindow>(std::move(window.value()));
}

void GtkShell::open_externally(const std::string& url, std::function<void(Status)> done) {
    AsyncReady ready([done = std::move(done)](GObject*, GAsyncResult* result) {
        ErrorSlot error;
        if (g_app_info_launch_default_for_uri_finish(result, error.out()))
            done(Status());
        else
            done(fail(error.message()));
    });
    g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, ready.function,
                                            ready.release());
}

WebWindow* GtkShell::window(std::string_view label) const {
    return static_cast<WebWindow*>(core.find_window(label));
}

WebWindow* GtkShell::window_showing(WebKitWebView* view) const {
    for (const auto& [label, native] : core.windows) {
        auto* window = static_cast<WebWindow*>(native.get());
        if (window->web_view() == view) return window;
    }
    return nullptr;
}

std::string GtkShell::label_showing(WebKitWebView* view) const {
    const WebWindow* window = window_showing(view);
    return window != nullptr ? window->label() : std::string();
}

}  // namespace halvik::shell
