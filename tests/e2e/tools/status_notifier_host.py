#!/usr/bin/python3
# A stand-in for a desktop panel's tray, on the session bus: it owns org.kde.StatusNotifierWatcher
# and reads and clicks the menus of the items that register with it, as a panel does.
#
# Runs with Debian's own python3 and python3-gi (the gi bindings are not in other Pythons).
#
#   status_notifier_host.py watch
#       Owns the watcher name and stays until SIGTERM. Prints "ready" once the name is owned,
#       then "item BUS_NAME OBJECT_PATH" for every item that registers, one line each.
#   status_notifier_host.py menu BUS_NAME ITEM_PATH
#       Prints, as one JSON object, the item's properties and its menu as GetLayout gives it:
#       {"item": {...}, "menu_path": "...", "revision": N, "entries": [{"id": N,
#       "properties": {...}}, ...]} (the menu's top-level entries, in order).
#   status_notifier_host.py click BUS_NAME MENU_PATH ENTRY_ID
#       Sends the "clicked" event for one menu entry. Prints {"ok": true} or {"ok": false,
#       "error": "..."} (an entry that ends the program may leave the call unanswered).
import json
import signal
import sys

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>
"""
CALL_TIMEOUT_MS = 10000


def say(line):
    print(line, flush=True)


def watch():
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    items = []
    node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
    interface = node.interfaces[0]

    def emit(name, args):
        bus.emit_signal(None, WATCHER_PATH, interface.name, name, args)

    def on_call(connection, sender, path, interface_name, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            # An item names either its bus name or, as appindicator does, its object path.
            if service.startswith("/"):
                bus_name, item_path = sender, service
            else:
                bus_name, item_path = service, "/StatusNotifierItem"
            key = bus_name + item_path
            if key not in items:
                items.append(key)
                say("item %s %s" % (bus_name, item_path))
            invocation.return_value(None)
            emit("StatusNotifierItemRegistered", GLib.Variant("(s)", (key,)))
        elif method == "RegisterStatusNotifierHost":
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def on_get(connection, sender, path, interface_name, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    bus.register_object(WATCHER_PATH, interface, on_call, on_get, None)

    def acquired(connection, name):
        emit("StatusNotifierHostRegistered", None)
        say("ready")

    def lost(connection, name):
        say("lost " + name)
        loop.quit()

    owner = Gio.bus_own_name_on_connection(
        bus, WATCHER_NAME, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, acquired, lost
    )
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGINT, loop.quit)
    loop.run()
    Gio.bus_unown_name(owner)
    return 0


def plain(value):
    """A GVariant's value as JSON can carry it (byte arrays as lists of numbers)."""
    if isinstance(value, GLib.Variant):
        value = value.unpack()
    if isinstance(value, dict):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, bytes):
        return list(value)
    return value


def menu(bus_name, item_path):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    all_properties = bus.call_sync(
        bus_name, item_path, "org.freedesktop.DBus.Properties", "GetAll",
        GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)), GLib.VariantType("(a{sv})"),
        Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None,
    ).unpack()[0]
    # Pixmaps are large and not what a test compares.
    item = {k: plain(v) for k, v in all_properties.items() if not k.endswith("Pixmap")}
    menu_path = all_properties["Menu"]
    layout = bus.call_sync(
        bus_name, menu_path, "com.canonical.dbusmenu", "GetLayout",
        GLib.Variant("(iias)", (0, -1, [])), GLib.VariantType("(u(ia{sv}av))"),
        Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None,
    )
    revision, (root_id, root_properties, children) = layout.unpack()
    entries = []
    for child in children:
        entry_id, properties, _ = child
        entries.append({"id": entry_id, "properties": plain(properties)})
    say(json.dumps({"item": item, "menu_path": menu_path, "revision": revision,
                    "entries": entries}))
    return 0


def click(bus_name, menu_path, entry_id):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    try:
        bus.call_sync(
            bus_name, menu_path, "com.canonical.dbusmenu", "Event",
            GLib.Variant("(isvu)", (int(entry_id), "clicked", GLib.Variant("i", 0), 0)),
            None, Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None,
        )
    except GLib.Error as error:
        say(json.dumps({"ok": False, "error": error.message}))
        return 0
    say(json.dumps({"ok": True}))
    return 0


def main(argv):
    if len(argv) == 2 and argv[1] == "watch":
        return watch()
    if len(argv) == 4 and argv[1] == "menu":
        return menu(argv[2], argv[3])
    if len(argv) == 5 and argv[1] == "click":
        return click(argv[2], argv[3], argv[4])
    sys.stderr.write("usage: watch | menu BUS_NAME ITEM_PATH | click BUS_NAME MENU_PATH ENTRY_ID\n")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
