// One GTK window holding one web view: the GTK side of a window, and the one place its state
// (flags and geometry as the window manager last reported them) is kept.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "glib/callbacks.h"
#include "shell/native_window.h"
#include "shell/types.h"
#include "shell/window_spec.h"
#include "util/result.h"

namespace halvik::shell {

class GtkShell;

class WebWindow final : public NativeWindow {
  public:
    static Result<std::unique_ptr<WebWindow>> create(GtkShell& shell,
                                                     const WindowSpec& window_spec);
    ~WebWindow() override;
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;

    const std::string& label() const { return label_; }

    void show() override;
    void hide() override;
    void minimize() override;
    void focus() override;
    void maximize() override;
    void set_fullscreen(bool fullscreen) override;
    void set_decorations(bool decorated) override;
    void set_size(double logical_width, double logical_height) override;
    void set_position(PhysicalPosition position) override;
    void start_dragging() override;
    void request_close() override;
    void evaluate_script(const std::string& script, std::string_view world) override;

    bool is_visible() const override;
    bool is_minimized() const override;
    bool is_maximized() const override;
    bool is_fullscreen() const override;
    bool is_decorated() const override;
    PhysicalSize inner_size() const override;
    PhysicalPosition outer_position() const override { return outer_position_; }
    std::optional<Monitor> current_monitor() const override;
    std::vector<Monitor> available_monitors() const override;
    std::string uri() const override;

  private:
    WebWindow(GtkShell& shell, std::string label);
    // Hands an event to the shell.
    void notify(const WindowEvent& event);
    void connect_signals();
    void track_geometry();
    void track_state(GdkWindowState state);
    void show_page_title();
    void show_unread_count();
    bool answer_window_key(const GdkEventKey& event);
    void destroyed();
    double scale_factor() const;

    GtkShell& shell_;
    std::string label_;
    GtkWindow* window_ = nullptr;        // owned by GTK's toplevel list until destroyed
    WebKitWebView* web_view_ = nullptr;  // owned by window_
    bool fixed_size_ = false;
    std::string fallback_title_;  // shown while the page has no title (when following it)
    GdkWindowState window_state_ = static_cast<GdkWindowState>(0);
    PhysicalPosition outer_position_;
    PhysicalSize inner_size_;
    SignalConnections handlers_;  // on window_ and web_view_
};

// Monitors as the system lists them, in physical pixels.
std::vector<Monitor> list_monitors(GdkDisplay* display);

}  // namespace halvik::shell
