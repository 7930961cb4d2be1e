#include "shell/gtk4/web_window.h"

#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "glib/callbacks.h"
#include "glib/gobject_ptr.h"
#include "shell/backend_host.h"
#include "shell/gtk4/gtk4_shell.h"
#include "shell/gtk4/x11.h"
#include "shell/webkit/window_view.h"

namespace halvik::shell {

namespace {

// The X keysym name of the key without Shift's case, and the modifiers held.
KeyPress key_press(guint keyval, GdkModifierType state) {
    const char* name = gdk_keyval_name(gdk_keyval_to_lower(keyval));
    return KeyPress{name != nullptr ? name : "", (state & GDK_CONTROL_MASK) != 0,
                    (state & GDK_SHIFT_MASK) != 0, (state & GDK_ALT_MASK) != 0,
                    (state & (GDK_SUPER_MASK | GDK_META_MASK | GDK_HYPER_MASK)) != 0};
}

}  // namespace

std::vector<Monitor> list_monitors(GdkDisplay* display) {
    std::vector<Monitor> monitors;
    GListModel* list = gdk_display_get_monitors(display);
    const guint count = g_list_model_get_n_items(list);
    for (guint i = 0; i < count; ++i) {
        auto monitor = GObjectPtr<GdkMonitor>::adopt(GDK_MONITOR(g_list_model_get_item(list, i)));
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor.get(), &area);
        const GdkRectangle work_area = monitor_work_area(monitor.get());
        const double scale = gdk_monitor_get_scale_factor(monitor.get());
        const char* model = gdk_monitor_get_model(monitor.get());
        const auto logical = [](const GdkRectangle& rectangle) {
            return LogicalRect{rectangle.x, rectangle.y, rectangle.width, rectangle.height};
        };
        monitors.push_back(monitor_at_scale(model != nullptr ? model : "", logical(area),
                                            logical(work_area), scale));
    }
    return monitors;
}

WebWindow::WebWindow(Gtk4Shell& shell, std::string label)
    : shell_(shell), label_(std::move(label)) {}

WebWindow::~WebWindow() {
    if (window_ == nullptr) return;
    // Going with the application, not closed by the user: no handler of ours may see it.
    disconnect_handlers();
    gtk_window_destroy(window_);
}

void WebWindow::disconnect_handlers() {
    surface_handlers_.disconnect_all();
    handlers_.disconnect_all();
}

Result<std::unique_ptr<WebWindow>> WebWindow::create(Gtk4Shell& shell,
                                                     const WindowSpec& window_spec) {
    auto location = window_location(window_spec.location);
    if (!location) return fail(location.error());

    std::unique_ptr<WebWindow> native(new WebWindow(shell, window_spec.label));

    native->web_view_ = make_window_view(shell, window_spec);

    native->window_ = GTK_WINDOW(gtk_window_new());
    GtkWindow* window = native->window_;
    gtk_window_set_title(window, window_spec.title.c_str());
    if (window_spec.title_follows_page) native->fallback_title_ = window_spec.title;
    gtk_window_set_resizable(window, window_spec.resizable);
    // A window the user cannot resize takes its size from its content, so the content carries
    // the requested size there.
    if (!window_spec.resizable)
        gtk_widget_set_size_request(GTK_WIDGET(native->web_view_),
                                    static_cast<int>(std::lround(window_spec.width)),
                                    static_cast<int>(std::lround(window_spec.height)));
    if (window_spec.fullscreen) native->set_fullscreen(true);
    native->set_size(window_spec.width, window_spec.height);
    gtk_window_set_child(window, GTK_WIDGET(native->web_view_));
    native->connect_signals();
    WebWindow* self = native.get();
    if (window_spec.always_on_top || window_spec.always_on_bottom) {
        // GTK 4 has no keep-above: asked of the window manager once it manages the window.
        native->handlers_.connect<void(GtkWidget*)>(
            window, "map",
            [self, above = window_spec.always_on_top, below = window_spec.always_on_bottom](
                GtkWidget*) { x11_keep_stacked(self->surface(), above, below); });
    }
    if (window_spec.title_follows_page) {
        native->handlers_.connect<void(GObject*, GParamSpec*)>(
            native->web_view_, "notify::title",
            [self](GObject*, GParamSpec*) { self->show_page_title(); });
    }
    native->handlers_.connect<void(GObject*, GParamSpec*)>(
        native->web_view_, "notify::title",
        [self](GObject*, GParamSpec*) { self->show_unread_count(); });

    webkit_web_view_load_uri(native->web_view_, location->c_str());
    if (window_spec.visible) native->show();
    return native;
}

// The handlers are disconnected before the window goes, whichever goes first.
void WebWindow::connect_signals() {
    handlers_.connect<gboolean(GtkWindow*)>(window_, "close-request",
                                            [this](GtkWindow*) -> gboolean {
                                                bool prevented = false;
                                                notify(WindowEvent::close_requested(prevented));
                                                return prevented ? TRUE : FALSE;
                                            });
    handlers_.connect<void(GObject*, GParamSpec*)>(
        window_, "notify::is-active", [this](GObject*, GParamSpec*) {
            notify(WindowEvent(gtk_window_is_active(window_) ? WindowEvent::Kind::Focused
                                                             : WindowEvent::Kind::Unfocused));
        });
    handlers_.connect<void(GtkWidget*)>(window_, "destroy", [this](GtkWidget*) { destroyed(); });
    handlers_.connect<void(GtkWidget*)>(window_, "realize", [this](GtkWidget*) { realized(); });
    // GTK lets the surface go as it unrealizes the window, before the window's "destroy".
    handlers_.connect<void(GtkWidget*)>(window_, "unrealize",
                                        [this](GtkWidget*) { surface_handlers_.disconnect_all(); });
    // In the capture phase, so the window answers its keys before the web view sees them.
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    handlers_.connect<gboolean(GtkEventControllerKey*, guint, guint, GdkModifierType)>(
        keys, "key-pressed",
        [this](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state) -> gboolean {
            return shell_.host().window_key(label_, key_press(keyval, state)) ? TRUE : FALSE;
        });
    gtk_widget_add_controller(GTK_WIDGET(window_), keys);
}

// The surface exists from here on; the window manager's reports arrive on it.
void WebWindow::realized() {
    GdkSurface* gdk_surface = surface();
    if (gdk_surface == nullptr) return;
    surface_handlers_.connect<void(GdkSurface*, gint, gint)>(
        gdk_surface, "layout", [this](GdkSurface*, gint, gint) { track_geometry(); });
    surface_handlers_.connect<void(GObject*, GParamSpec*)>(
        gdk_surface, "notify::state", [this](GObject*, GParamSpec*) { track_geometry(); });
    // Focus asked of a window being mapped is lost on the way: it is asked again once mapped.
    surface_handlers_.connect<void(GObject*, GParamSpec*)>(
        gdk_surface, "notify::mapped", [this](GObject*, GParamSpec*) {
            if (gdk_surface_get_mapped(surface())) mapped();
        });
    x11_set_icon(gdk_surface, shell_.window_icons());
    if (const gulong watch = x11_watch_configures(
            gdk_surface, [this](std::optional<PhysicalPosition> at) { track_geometry(at); },
            [this] { framed(); }, [this] { focus_if_asked(); }))
        surface_handlers_.add(gdk_surface_get_display(gdk_surface), watch);
}

void WebWindow::mapped() {
    // On X11 GTK counts the window as mapped as soon as it asks for it; it is the window
    // manager's once framed.
    if (!display_is_x11(gtk_widget_get_display(GTK_WIDGET(window_))) || managed_) focus_if_asked();
}

void WebWindow::focus_if_asked() {
    if (!focus_when_mapped_) return;
    focus_when_mapped_ = false;
    gdk_toplevel_focus(GDK_TOPLEVEL(surface()), x11_server_time(surface()));
}

// The window manager manages the window from here on (X11): it takes a move, and its frame's
// configures are ours to follow.
void WebWindow::framed() {
    managed_ = true;
    x11_watch_frame(surface());
    if (pending_position_) {
        x11_move(surface(), *pending_position_);
        pending_position_.reset();
        if (pending_states_.maximized) maximize();
        if (pending_states_.fullscreen) set_fullscreen(*pending_states_.fullscreen);
        pending_states_ = {};
    }
    track_geometry();
}

void WebWindow::notify(const WindowEvent& event) {
    shell_.host().window_event(label_, event);
}

void WebWindow::request_close() {
    bool prevented = false;
    notify(WindowEvent::close_requested(prevented));
    if (!prevented && window_ != nullptr) gtk_window_destroy(window_);
}

GdkSurface* WebWindow::surface() const {
    return window_ != nullptr ? gtk_native_get_surface(GTK_NATIVE(window_)) : nullptr;
}

GdkToplevelState WebWindow::state() const {
    GdkSurface* gdk_surface = surface();
    return gdk_surface != nullptr ? gdk_toplevel_get_state(GDK_TOPLEVEL(gdk_surface))
                                  : static_cast<GdkToplevelState>(0);
}

// The outer position is the frame's corner, read from the X server when it reports a configure:
// GTK 4 keeps no position. A Wayland client never learns where it is: the position stays the
// last one known.
void WebWindow::track_geometry(std::optional<PhysicalPosition> reported) {
    if (const auto position = reported ? reported : x11_frame_position(surface());
        position && *position != outer_position_) {
        outer_position_ = *position;
        notify(WindowEvent::moved(*position));
    }
    if (const PhysicalSize size = inner_size(); size != inner_size_) {
        inner_size_ = size;
        notify(WindowEvent::resized(size));
    }
}

void WebWindow::show_page_title() {
    if (window_ == nullptr) return;
    gtk_window_set_title(window_, window_title_of(web_view_, fallback_title_).c_str());
}

void WebWindow::show_unread_count() {
    shell::show_unread_count(shell_.launcher_entry(), web_view_);
}

void WebWindow::destroyed() {
    disconnect_handlers();
    window_ = nullptr;
    // The shell forgets the window with this, its last event.
    notify(WindowEvent(WindowEvent::Kind::Destroyed));
}

void WebWindow::show() {
    // A timestamp the window manager accepts for raising and focusing: without one,
    // focus-stealing prevention may leave the window behind the active one. A hidden window is
    // mapped with it, and focused again once the window manager has it.
    if (!gtk_widget_get_visible(GTK_WIDGET(window_))) focus_when_mapped_ = true;
    // GTK 4 remembers a minimise asked of a window and asks it again whenever the window is
    // mapped: a window minimised and then hidden (a close) would come back minimised, be
    // restored by the focus request, and lose that focus on the way.
    gtk_window_unminimize(window_);
    gtk_window_present_with_time(window_, x11_server_time(surface()));
}

void WebWindow::hide() {
    // Withdrawn: the window manager frames it anew when it is shown again.
    managed_ = false;
    gtk_widget_set_visible(GTK_WIDGET(window_), FALSE);
}

void WebWindow::minimize() {
    gtk_window_minimize(window_);
}

void WebWindow::focus() {
    if (is_minimized() || !gtk_widget_get_visible(GTK_WIDGET(window_))) return;
    gtk_window_present_with_time(window_, x11_server_time(surface()));
}

// A window maximised or full screen as it is first framed returns to where the window manager
// placed it: while a position waits for the frame (set_position), the state waits for the
// position.
void WebWindow::maximize() {
    if (pending_position_) {
        pending_states_.maximized = true;
        return;
    }
    gtk_window_maximize(window_);
}

void WebWindow::set_fullscreen(bool fullscreen) {
    if (pending_position_) {
        pending_states_.fullscreen = fullscreen;
        return;
    }
    if (fullscreen)
        gtk_window_fullscreen(window_);
    else
        gtk_window_unfullscreen(window_);
}

void WebWindow::set_decorations(bool decorated) {
    gtk_window_set_decorated(window_, decorated);
}

void WebWindow::set_size(double logical_width, double logical_height) {
    const int width = static_cast<int>(std::lround(logical_width));
    const int height = static_cast<int>(std::lround(logical_height));
    if (width <= 0 || height <= 0) return;
    if (!gtk_window_get_resizable(window_))
        gtk_widget_set_size_request(GTK_WIDGET(web_view_), width, height);
    // GTK 4 resizes a shown window to its default size too.
    gtk_window_set_default_size(window_, width, height);
}

void WebWindow::set_position(PhysicalPosition position) {
    GdkSurface* gdk_surface = surface();
    if (!display_is_x11(gtk_widget_get_display(GTK_WIDGET(window_)))) {
        outer_position_ = position;
        return;
    }
    // Before the window manager has the window, it places the window its own way.
    if (gdk_surface == nullptr || !gdk_surface_get_mapped(gdk_surface) || !managed_) {
        pending_position_ = position;
        return;
    }
    x11_move(gdk_surface, position);
}

void WebWindow::start_dragging() {
    GdkSurface* gdk_surface = surface();
    if (gdk_surface == nullptr) return;
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_surface_get_display(gdk_surface)));
    // The request reaches us through the page after the press; a quick click or a touchpad tap
    // is released by then. A move started without the button down would have the window manager
    // wait for a release that never comes: the window follows the pointer until the next click,
    // which it swallows (the second click of a double click included).
    double x = 0;
    double y = 0;
    GdkModifierType buttons{};
    if (!gdk_surface_get_device_position(gdk_surface, pointer, &x, &y, &buttons)) return;
    if ((buttons & GDK_BUTTON1_MASK) == 0) return;
    gdk_toplevel_begin_move(GDK_TOPLEVEL(gdk_surface), pointer, GDK_BUTTON_PRIMARY, x, y,
                            x11_server_time(gdk_surface));
}

void WebWindow::evaluate_script(const std::string& script, std::string_view world) {
    const std::string world_name(world);
    // WebKit turns the value a script ends with into a JavaScript value in this process, even
    // when nobody asks for it, and starting the engine for that costs this process megabytes
    // that stay. A function cannot be carried across, so nothing is turned.
    const std::string ending_in_nothing = script + "\n;(function () {});";
    webkit_web_view_evaluate_javascript(
        web_view_, ending_in_nothing.c_str(), static_cast<gssize>(ending_in_nothing.size()),
        world.empty() ? nullptr : world_name.c_str(), nullptr, nullptr, nullptr, nullptr);
}

bool WebWindow::is_minimized() const {
    return (state() & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
}

bool WebWindow::is_visible() const {
    return window_ != nullptr && gtk_widget_get_visible(GTK_WIDGET(window_)) && !is_minimized();
}

bool WebWindow::is_maximized() const {
    return (state() & GDK_TOPLEVEL_STATE_MAXIMIZED) != 0;
}

bool WebWindow::is_fullscreen() const {
    return (state() & GDK_TOPLEVEL_STATE_FULLSCREEN) != 0;
}

bool WebWindow::is_decorated() const {
    return gtk_window_get_decorated(window_) != FALSE;
}

double WebWindow::scale_factor() const {
    return gtk_widget_get_scale_factor(GTK_WIDGET(window_));
}

PhysicalSize WebWindow::inner_size() const {
    int width = gtk_widget_get_width(GTK_WIDGET(window_));
    int height = gtk_widget_get_height(GTK_WIDGET(window_));
    // Before the first layout the window has only the size it asked for.
    if (width <= 0 || height <= 0) gtk_window_get_default_size(window_, &width, &height);
    const double scale = scale_factor();
    return {physical_length(width, scale), physical_length(height, scale)};
}

std::optional<Monitor> WebWindow::current_monitor() const {
    GdkSurface* gdk_surface = surface();
    if (gdk_surface == nullptr) return std::nullopt;
    GdkDisplay* display = gdk_surface_get_display(gdk_surface);
    GdkMonitor* current = gdk_display_get_monitor_at_surface(display, gdk_surface);
    if (current == nullptr) return std::nullopt;
    GListModel* list = gdk_display_get_monitors(display);
    const auto monitors = list_monitors(display);
    for (guint i = 0; i < g_list_model_get_n_items(list) && i < monitors.size(); ++i) {
        auto monitor = GObjectPtr<GdkMonitor>::adopt(GDK_MONITOR(g_list_model_get_item(list, i)));
        if (monitor.get() == current) return monitors[i];
    }
    return std::nullopt;
}

std::vector<Monitor> WebWindow::available_monitors() const {
    return list_monitors(gtk_widget_get_display(GTK_WIDGET(window_)));
}

std::string WebWindow::uri() const {
    const gchar* uri = webkit_web_view_get_uri(web_view_);
    return uri != nullptr ? uri : "";
}

}  // namespace halvik::shell
