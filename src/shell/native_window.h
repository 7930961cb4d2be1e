// One GTK window holding one web view, and what the shell tracks about it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "shell/types.h"
#include "shell/window_spec.h"
#include "util/result.h"

namespace halvik::shell {

struct AppState;

class NativeWindow {
  public:
    static Result<std::unique_ptr<NativeWindow>> create(AppState& state,
                                                        const WindowSpec& window_spec);
    ~NativeWindow();
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    const std::string& label() const { return label_; }
    GtkWindow* gtk_window() const { return window_; }
    WebKitWebView* web_view() const { return web_view_; }

    void show();
    void hide();
    void minimize();
    void focus();
    void set_size(double logical_width, double logical_height);
    void set_position(PhysicalPosition position);
    void start_dragging();
    // Asks the window to close as the window manager would: listeners may keep it open.
    void request_close();
    // Hands an event to the services and the application's window-event callback.
    void notify(const WindowEvent& event);

    bool is_visible() const;
    bool is_minimized() const;
    bool is_fullscreen() const;
    double scale_factor() const;
    PhysicalSize inner_size() const;
    PhysicalPosition outer_position() const { return outer_position_; }
    std::optional<Monitor> current_monitor() const;

  private:
    NativeWindow(AppState& state, std::string label);
    void connect_signals();
    void track_geometry();

    static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
    static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
    static gboolean on_focus_change(GtkWidget* widget, GdkEventFocus* event, gpointer self);
    static void on_destroy(GtkWidget* widget, gpointer self);
    static void on_page_title(GObject* web_view, GParamSpec* property, gpointer self);
    void show_page_title();
    static gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer self);
    bool answer_window_key(const GdkEventKey& event);

    AppState& state_;
    std::string label_;
    GtkWindow* window_ = nullptr;        // owned by GTK's toplevel list until destroyed
    WebKitWebView* web_view_ = nullptr;  // owned by window_
    bool fixed_size_ = false;
    std::string fallback_title_;  // shown while the page has no title (when following it)
    GdkWindowState window_state_ = static_cast<GdkWindowState>(0);
    PhysicalPosition outer_position_;
    PhysicalSize inner_size_;
};

// Monitors as the system lists them, in physical pixels.
std::vector<Monitor> list_monitors(GdkDisplay* display);

}  // namespace halvik::shell
