// The unread count on the application's dock or task-bar entry, through Unity's launcher-entry
// protocol, which KDE's task manager, Dash to Dock and Plank follow: the signal
// com.canonical.Unity.LauncherEntry.Update names the entry by its desktop file
// ("application://ID.desktop") and carries "count" and "count-visible". Docks that start later
// ask the exported object with Query.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "glib/gobject_ptr.h"

namespace halvik::shell {

class DbusObject;

class LauncherEntry {
  public:
    // The entry of desktop file `desktop_id` (without ".desktop"), on the session bus; null
    // without one.
    static std::unique_ptr<LauncherEntry> open(const std::string& desktop_id);
    ~LauncherEntry();  // clear()s
    LauncherEntry(const LauncherEntry&) = delete;
    LauncherEntry& operator=(const LauncherEntry&) = delete;

    // Shows `count` on the entry, or no count for nullopt or zero; says so only when it changes.
    void show_count(std::optional<std::uint32_t> count);
    // Takes a count still shown away and waits until that is sent: the application is ending,
    // and nothing would take it away after.
    void clear();

  private:
    LauncherEntry(GObjectPtr<GDBusConnection> bus, std::string app_uri);
    GVariant* properties() const;  // floating
    void announce();

    GObjectPtr<GDBusConnection> bus_;
    std::string app_uri_;
    std::uint32_t count_ = 0;
    std::unique_ptr<DbusObject> object_;
};

}  // namespace halvik::shell
