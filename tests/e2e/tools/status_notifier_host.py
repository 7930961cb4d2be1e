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
#       Prints, as one JSON object, the item's properties and its menu as GetLayout gives it after
#       AboutToShow, as a panel opening the menu asks: {"item": {...}, "menu_path": "...",
#       "revision": N, "entries": [{"id": N, "properties": {...}}, ...]} (the menu's top-level
#       entries, in order).
#   status_notifier_host.py icon BUS_NAME ITEM_PATH DIR
#       Writes each image of the item's IconPixmap, the pixels a panel draws, to DIR/WxH.argb
#       (as sent: ARGB32 in network byte order) and prints [{"width": W, "height": H,
#       "path": "..."}, ...] in the item's order.
#   status_notifier_host.py activate BUS_NAME ITEM_PATH
#       Calls the item's Activate, as a panel does on a left click. Prints {"ok": true} or
#       {"ok": false, "error": "..."}.
#   status_notifier_host.py click BUS_NAME MENU_PATH ENTRY_ID
#       Sends the "clicked" event for one menu entry. Prints {"ok": true} or {"ok": false,
#       "error": "..."} (an entry that ends the program may leave the call unanswered).
import json
import os
import sys

from dbus_standin import StandIn, call, plain, report_outcome, run_command_line, say
from gi.repository import GLib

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


class Watcher(StandIn):
    NAME = WATCHER_NAME

    def __init__(self):
        super().__init__()
        self.items = []

    def export_objects(self):
        self.export(WATCHER_PATH, WATCHER_XML, {
            "RegisterStatusNotifierItem": self.register_item,
            "RegisterStatusNotifierHost": lambda call: call.reply(),
        }, properties={
            "RegisteredStatusNotifierItems": lambda: GLib.Variant("as", self.items),
            "IsStatusNotifierHostRegistered": lambda: GLib.Variant("b", True),
            "ProtocolVersion": lambda: GLib.Variant("i", 0),
        })

    def on_name_acquired(self):
        self.emit(WATCHER_PATH, WATCHER_NAME, "StatusNotifierHostRegistered")

    def register_item(self, call):
        service = call.args[0]
        # An item names either its bus name or, as appindicator does, its object path.
        if service.startswith("/"):
            bus_name, item_path = call.sender, service
        else:
            bus_name, item_path = service, "/StatusNotifierItem"
        key = bus_name + item_path
        if key not in self.items:
            self.items.append(key)
            say("item %s %s" % (bus_name, item_path))
        call.reply()
        self.emit(WATCHER_PATH, WATCHER_NAME, "StatusNotifierItemRegistered",
                  GLib.Variant("(s)", (key,)))


def menu(bus_name, item_path):
    all_properties = call(
        bus_name, item_path, "org.freedesktop.DBus.Properties", "GetAll",
        GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)), "(a{sv})",
    ).unpack()[0]
    # Pixmaps are large and not what a test compares.
    item = {k: plain(v) for k, v in all_properties.items() if not k.endswith("Pixmap")}
    menu_path = all_properties["Menu"]
    call(bus_name, menu_path, "com.canonical.dbusmenu", "AboutToShow", GLib.Variant("(i)", (0,)),
         "(b)")
    layout = call(
        bus_name, menu_path, "com.canonical.dbusmenu", "GetLayout",
        GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))",
    )
    revision, (root_id, root_properties, children) = layout.unpack()
    entries = []
    for child in children:
        entry_id, properties, _ = child
        entries.append({"id": entry_id, "properties": plain(properties)})
    say(json.dumps({"item": item, "menu_path": menu_path, "revision": revision,
                    "entries": entries}))
    return 0


def icon(bus_name, item_path, out_dir):
    pixmaps = call(
        bus_name, item_path, "org.freedesktop.DBus.Properties", "Get",
        GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "IconPixmap")), "(v)",
    ).unpack()[0]
    written = []
    for width, height, pixels in pixmaps:
        path = os.path.join(out_dir, "%dx%d.argb" % (width, height))
        with open(path, "wb") as f:
            f.write(bytes(pixels))
        written.append({"width": width, "height": height, "path": path})
    say(json.dumps(written))
    return 0


def activate(bus_name, item_path):
    return report_outcome(
        bus_name, item_path, "org.kde.StatusNotifierItem", "Activate", GLib.Variant("(ii)", (0, 0)),
    )


def click(bus_name, menu_path, entry_id):
    return report_outcome(
        bus_name, menu_path, "com.canonical.dbusmenu", "Event",
        GLib.Variant("(isvu)", (int(entry_id), "clicked", GLib.Variant("i", 0), 0)),
    )


if __name__ == "__main__":
    sys.exit(run_command_line(
        sys.argv, {"watch": (lambda: Watcher().serve(), 0), "menu": (menu, 2), "icon": (icon, 3),
                   "activate": (activate, 2), "click": (click, 3)},
        "usage: watch | menu BUS_NAME ITEM_PATH | icon BUS_NAME ITEM_PATH DIR"
        " | activate BUS_NAME ITEM_PATH | click BUS_NAME MENU_PATH ENTRY_ID\n",
    ))
