// Plain values the shell hands to the application: geometry, window events, tray events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/geometry.h"

namespace halvik::shell {

using halvik::Monitor;
using halvik::PhysicalPosition;
using halvik::PhysicalSize;

class WindowEvent {
  public:
    enum class Kind {
        CloseRequested,
        Moved,
        Resized,
        Focused,
        Unfocused,
        ScaleFactorChanged,
        ThemeChanged,
        FileDropHovered,
        FileDropped,
        FileDropCancelled,
        Destroyed,
    };

    static WindowEvent close_requested(bool& prevented) {
        WindowEvent event(Kind::CloseRequested);
        event.close_prevented_ = &prevented;
        return event;
    }
    static WindowEvent moved(PhysicalPosition position) {
        WindowEvent event(Kind::Moved);
        event.position_ = position;
        return event;
    }
    static WindowEvent resized(PhysicalSize size) {
        WindowEvent event(Kind::Resized);
        event.size_ = size;
        return event;
    }
    explicit WindowEvent(Kind kind) : kind_(kind) {}

    Kind kind() const { return kind_; }
    PhysicalPosition position() const { return position_; }  // Moved: the new outer position
    PhysicalSize size() const { return size_; }              // Resized: the new inner size
    // CloseRequested: keep the window; any listener may ask for it.
    void prevent_close() const {
        if (close_prevented_ != nullptr) *close_prevented_ = true;
    }

  private:
    Kind kind_;
    PhysicalPosition position_;
    PhysicalSize size_;
    bool* close_prevented_ = nullptr;
};

struct TrayMenuItem {
    std::string id;
    std::string title;
};

struct TrayDescription {
    std::vector<TrayMenuItem> items;
};

struct TrayEvent {
    enum class Kind { MenuItemClick, LeftClick, RightClick, DoubleClick };
    Kind kind = Kind::MenuItemClick;
    std::string item_id;  // MenuItemClick only
};

}  // namespace halvik::shell
