#include "shell/gtk/web_window.h"

#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "glib/callbacks.h"
#include "shell/backend_host.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/x11.h"
#include "shell/webkit/window_view.h"

namespace halvik::shell {

namespace {

// A timestamp the window manager accepts for raising and focusing: without one, focus-stealing
// prevention may leave the window behind the active one.
guint32 user_time(GtkWindow* window) {
    const guint32 event_time = gtk_get_current_event_time();
    if (event_time != GDK_CURRENT_TIME) return event_time;
    return x11_server_time(gtk_widget_get_window(GTK_WIDGET(window)));
}

// The X keysym name of the key without Shift's case, and the modifiers held.
KeyPress key_press(const GdkEventKey& event) {
    const char* name = gdk_keyval_name(gdk_keyval_to_lower(event.keyval));
    return KeyPress{name != nullptr ? name : "", (event.state & GDK_CONTROL_MASK) != 0,
                    (event.state & GDK_SHIFT_MASK) != 0, (event.state & GDK_MOD1_MASK) != 0,
                    (event.state & (GDK_SUPER_MASK | GDK_META_MASK | GDK_HYPER_MASK)) != 0};
}

}  // namespace

std::vector<Monitor> list_monitors(GdkDisplay* display) {
    std::vector<Monitor> monitors;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        GdkRectangle work_area;
        gdk_monitor_get_workarea(monitor, &work_area);
        const double scale = gdk_monitor_get_scale_factor(monitor);
        const char* model = gdk_monitor_get_model(monitor);
        const auto logical = [](const GdkRectangle& rectangle) {
            return LogicalRect{rectangle.x, rectangle.y, rectangle.width, rectangle.height};
        };
        monitors.push_back(monitor_at_scale(model != nullptr ? model : "", logical(area),
                                            logical(work_area), scale));
    }
    return monitors;
}

WebWindow::WebWindow(GtkShell& shell, std::string label)
    : shell_(shell), label_(std::move(label)) {}

WebWindow::~WebWindow() {
    if (window_ == nullptr) return;
    // Going with the application, not closed by the user: no handler of ours may see it.
    handlers_.disconnect_all();
    gtk_widget_destroy(GTK_WIDGET(window_));
}

Result<std::unique_ptr<WebWindow>> WebWindow::create(GtkShell& shell,
                                                     const WindowSpec& window_spec) {
    auto location = window_location(window_spec.location);
    if (!location) return fail(location.error());

    std::unique_ptr<WebWindow> native(new WebWindow(shell, window_spec.label));

    native->web_view_ = make_window_view(shell, window_spec);

    native->window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWindow* window = native->window_;
    gtk_window_set_title(window, window_spec.title.c_str());
    if (window_spec.title_follows_page) native->fallback_title_ = window_spec.title;
    gtk_window_set_resizable(window, window_spec.resizable);
    // A window the user cannot resize takes its size from its content, so the content carries
    // the requested size there.
    native->fixed_size_ = !window_spec.resizable;
    if (window_spec.fullscreen) native->set_fullscreen(true);
    native->set_size(window_spec.width, window_spec.height);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(window, window_spec.always_on_top);
    gtk_window_set_keep_below(window, window_spec.always_on_bottom);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(native->web_view_));
    gtk_widget_show(GTK_WIDGET(native->web_view_));
    native->connect_signals();
    WebWindow* self = native.get();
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
    handlers_.connect<gboolean(GtkWidget*, GdkEvent*)>(
        window_, "delete-event", [this](GtkWidget*, GdkEvent*) -> gboolean {
            bool prevented = false;
            notify(WindowEvent::close_requested(prevented));
            return prevented ? TRUE : FALSE;
        });
    handlers_.connect<gboolean(GtkWidget*, GdkEventConfigure*)>(
        window_, "configure-event", [this](GtkWidget*, GdkEventConfigure*) -> gboolean {
            track_geometry();
            return FALSE;
        });
    handlers_.connect<gboolean(GtkWidget*, GdkEventWindowState*)>(
        window_, "window-state-event", [this](GtkWidget*, GdkEventWindowState* event) -> gboolean {
            track_state(event->new_window_state);
            return FALSE;
        });
    const auto focus_change = [this](GtkWidget*, GdkEventFocus* event) -> gboolean {
        notify(WindowEvent(event->in ? WindowEvent::Kind::Focused : WindowEvent::Kind::Unfocused));
        return FALSE;
    };
    handlers_.connect<gboolean(GtkWidget*, GdkEventFocus*)>(window_, "focus-in-event",
                                                            focus_change);
    handlers_.connect<gboolean(GtkWidget*, GdkEventFocus*)>(window_, "focus-out-event",
                                                            focus_change);
    handlers_.connect<void(GtkWidget*)>(window_, "destroy", [this](GtkWidget*) { destroyed(); });
    // Connected to the window, so it runs before the window hands the key to the web view.
    handlers_.connect<gboolean(GtkWidget*, GdkEventKey*)>(
        window_, "key-press-event", [this](GtkWidget*, GdkEventKey* event) -> gboolean {
            return answer_window_key(*event) ? TRUE : FALSE;
        });
}

void WebWindow::notify(const WindowEvent& event) {
    shell_.host().window_event(label_, event);
}

void WebWindow::request_close() {
    bool prevented = false;
    notify(WindowEvent::close_requested(prevented));
    if (!prevented && window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
}

bool WebWindow::answer_window_key(const GdkEventKey& event) {
    return shell_.host().window_key(label_, key_press(event));
}

// Configure events carry the client area; the outer position is the frame's corner, and a
// hidden window's position is stale in GTK, so it is kept from the last configure.
void WebWindow::track_geometry() {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gdk_window == nullptr) return;
    const double scale = scale_factor();
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk_window, &frame);
    const PhysicalPosition position{static_cast<std::int32_t>(std::lround(frame.x * scale)),
                                    static_cast<std::int32_t>(std::lround(frame.y * scale))};
    const PhysicalSize size = inner_size();
    // A Wayland client never learns where it is: the position stays the last one known.
    if (position != outer_position_ && display_is_x11(gdk_window_get_display(gdk_window))) {
        outer_position_ = position;
        notify(WindowEvent::moved(position));
    }
    if (size != inner_size_) {
        inner_size_ = size;
        notify(WindowEvent::resized(size));
    }
}

void WebWindow::track_state(GdkWindowState state) {
    window_state_ = state;
}

void WebWindow::show_page_title() {
    if (window_ == nullptr) return;
    gtk_window_set_title(window_, window_title_of(web_view_, fallback_title_).c_str());
}

void WebWindow::show_unread_count() {
    shell::show_unread_count(shell_.launcher_entry(), web_view_);
}

void WebWindow::destroyed() {
    handlers_.disconnect_all();
    window_ = nullptr;
    // The shell forgets the window with this, its last event.
    notify(WindowEvent(WindowEvent::Kind::Destroyed));
}

void WebWindow::show() {
    gtk_widget_show(GTK_WIDGET(window_));
    gtk_window_present_with_time(window_, user_time(window_));
}

void WebWindow::hide() {
    gtk_widget_hide(GTK_WIDGET(window_));
}

void WebWindow::minimize() {
    gtk_window_iconify(window_);
}

void WebWindow::focus() {
    if (is_minimized() || !gtk_widget_get_visible(GTK_WIDGET(window_))) return;
    gtk_window_present_with_time(window_, user_time(window_));
}

void WebWindow::maximize() {
    gtk_window_maximize(window_);
}

void WebWindow::set_fullscreen(bool fullscreen) {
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
    if (fixed_size_) gtk_widget_set_size_request(GTK_WIDGET(web_view_), width, height);
    if (gtk_widget_get_realized(GTK_WIDGET(window_)))
        gtk_window_resize(window_, width, height);
    else
        gtk_window_set_default_size(window_, width, height);
}

void WebWindow::set_position(PhysicalPosition position) {
    if (!display_is_x11(gtk_widget_get_display(GTK_WIDGET(window_)))) outer_position_ = position;
    const double scale = scale_factor();
    gtk_window_move(window_, static_cast<int>(std::lround(position.x / scale)),
                    static_cast<int>(std::lround(position.y / scale)));
}

void WebWindow::start_dragging() {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gdk_window == nullptr) return;
    // The request reaches us through the page after the press; a quick click or a touchpad tap
    // is released by then. A move started without the button down would have the window manager
    // wait for a release that never comes: the window follows the pointer until the next click,
    // which it swallows (the second click of a double click included).
    GdkModifierType buttons{};
    gdk_window_get_device_position(gdk_window, pointer, nullptr, nullptr, &buttons);
    if ((buttons & GDK_BUTTON1_MASK) == 0) return;
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, x, y, user_time(window_));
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
    return (window_state_ & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

bool WebWindow::is_visible() const {
    return window_ != nullptr && gtk_widget_get_visible(GTK_WIDGET(window_)) && !is_minimized();
}

bool WebWindow::is_maximized() const {
    return (window_state_ & GDK_WINDOW_STATE_MAXIMIZED) != 0;
}

bool WebWindow::is_fullscreen() const {
    return (window_state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

bool WebWindow::is_decorated() const {
    return gtk_window_get_decorated(window_) != FALSE;
}

double WebWindow::scale_factor() const {
    return gtk_widget_get_scale_factor(GTK_WIDGET(window_));
}

PhysicalSize WebWindow::inner_size() const {
    int width = 0;
    int height = 0;
    gtk_window_get_size(window_, &width, &height);
    const double scale = scale_factor();
    return {physical_length(width, scale), physical_length(height, scale)};
}

std::optional<Monitor> WebWindow::current_monitor() const {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gdk_window == nullptr) return std::nullopt;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    GdkMonitor* current = gdk_display_get_monitor_at_window(display, gdk_window);
    if (current == nullptr) return std::nullopt;
    const int count = gdk_display_get_n_monitors(display);
    const auto monitors = list_monitors(display);
    for (int i = 0; i < count; ++i)
        if (gdk_display_get_monitor(display, i) == current) return monitors[i];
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
