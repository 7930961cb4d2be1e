#include "shell/gtk/gtk_shell.h"

#include <string>
#include <utility>
#include <vector>

#include "glib/callbacks.h"
#include "glib/loop_timer.h"
#include "shell/dbus/desktop_session.h"
#include "shell/dbus/tray_image.h"
#include "shell/gtk/tray.h"
#include "shell/gtk/web_window.h"
#include "shell/gtk/x11.h"
#include "shell/webkit/cookies.h"
#include "shell/webkit/downloads.h"
#include "shell/webkit/page_layer.h"
#include "shell/webkit/web_context.h"
#include "shell/webkit/web_sandbox.h"
#include "shell/webkit/web_tuning.h"
#include "shell/webkit/workarounds.h"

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

}  // namespace

Result<std::unique_ptr<Backend>> start_backend(BackendHost& host) {
    auto shell = GtkShell::start(host);
    if (!shell) return fail(shell.error());
    return std::unique_ptr<Backend>(std::move(shell).value());
}

Result<std::unique_ptr<GtkShell>> GtkShell::start(BackendHost& host) {
    const ShellContext& context = host.context();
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

    std::unique_ptr<GtkShell> shell(new GtkShell(host));
    shell->rendering_ = std::move(rendering);
    shell->loop_ = BoxedPtr<GMainLoop>::adopt(g_main_loop_new(nullptr, FALSE));
    // The web view takes its appearance from GTK's dark-theme preference.
    shell->session_ = std::make_unique<DesktopSession>(
        host, workarounds::withhold_stale_notification_closings(), [](bool dark) {
            g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark,
                         nullptr);
        });
    set_default_icon(context);
    const auto sandbox = sandbox_verdict(*sandbox_demanded, sandbox_probe.finish());
    if (!sandbox) return fail(sandbox.error());
    if (!sandbox->notice.empty()) g_printerr("%s\n", sandbox->notice.c_str());
    shell->web_context_ =
        make_web_context(host, sandbox->enabled, !display_is_x11(gdk_display_get_default()));
    handle_web_view_downloads(host, shell->web_context_.get());
    handle_notification_permissions(host, shell->web_context_.get());
    if (const auto& tray = host.tray())
        shell->tray_ = std::make_unique<Tray>(host, shell->session_->bus(), *tray);
    return shell;
}

GtkShell::GtkShell(BackendHost& host) : host_(host), shortcuts_(host.context()) {}

GtkShell::~GtkShell() = default;

void GtkShell::post(std::function<void()> work) {
    post_to_loop(std::move(work));
}

std::unique_ptr<Scheduled> GtkShell::run_at(std::chrono::steady_clock::time_point when,
                                            std::function<void()> work) {
    return std::make_unique<LoopTimer>(when, std::move(work));
}

void GtkShell::run() {
    g_main_loop_run(loop_.get());
}

void GtkShell::quit() {
    // The desktop forgets the shortcut with the session, so another program may take it.
    shortcuts_.close();
    session_->end();
    g_main_loop_quit(loop_.get());
}

void GtkShell::navigation_cookie_header(const std::string& url, const std::string& page,
                                        std::function<void(Result<std::string>)> done) {
    look_up_navigation_cookies(web_context_.get(), url, page, std::move(done));
}

bool GtkShell::has_way_back() const {
    return shortcuts_.working() || (tray_ && tray_->registered());
}

WaysBack GtkShell::ways_back() const {
    WaysBack ways;
    ways.shortcut = shortcuts_.working();
    ways.tray_item = tray_ && tray_->registered();
    ways.old_style_tray = tray_ && tray_->old_style_tray();
    // A panel may come up after the application (at login they start side by side), and the
    // portal answers for a shortcut when it has asked the user.
    ways.may_come = (tray_ && !ways.tray_item) || (shortcuts_.asks_portal() && !ways.shortcut);
    return ways;
}

Result<std::unique_ptr<NativeWindow>> GtkShell::create_window(const WindowSpec& window_spec) {
    auto window = WebWindow::create(*this, window_spec);
    if (!window) return fail(window.error());
    return std::unique_ptr<NativeWindow>(std::move(window.value()));
}

Status GtkShell::register_global_shortcut(const Accelerator& accelerator,
                                          std::string_view accelerator_text,
                                          std::function<void()> handler) {
    return shortcuts_.add(accelerator, accelerator_text, std::move(handler));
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

}  // namespace halvik::shell
