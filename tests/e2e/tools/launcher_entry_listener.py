#!/usr/bin/python3
# A dock for one test, as far as unread counts go: it listens on the session bus for the
# com.canonical.Unity.LauncherEntry Update signals programs send (as KDE's task manager, Dash to
# Dock and Plank do), and asks a program for its entry with Query as a dock started later does.
#
# Runs with Debian's own python3 and python3-gi (the gi bindings are not in other Pythons).
#
#   launcher_entry_listener.py serve
#       Prints "ready" once it listens, then one line per signal:
#         update {"sender", "path", "app_uri", "properties"}
#       and stays until SIGTERM.
#   launcher_entry_listener.py query BUS_NAME PATH
#       Calls Query on that object and prints {"app_uri", "properties"}.
import json
import sys

from dbus_standin import StandIn, call, plain, record, run_command_line, say
from gi.repository import Gio, GLib

INTERFACE = "com.canonical.Unity.LauncherEntry"


class Listener(StandIn):
    # A name of its own, so the harness knows when it listens: the subscription is in place
    # before the name is asked for.
    NAME = "org.halvik.test.LauncherEntryListener"

    def export_objects(self):
        def heard(connection, sender, path, interface, signal, params):
            app_uri, properties = params.unpack()
            record("update", {"sender": sender, "path": path, "app_uri": app_uri,
                              "properties": plain(properties)})

        self.bus.signal_subscribe(None, INTERFACE, "Update", None, None,
                                  Gio.DBusSignalFlags.NONE, heard)


def query(bus_name, path):
    try:
        reply = call(bus_name, path, INTERFACE, "Query", reply_type="(sa{sv})")
    except GLib.Error as error:
        sys.stderr.write(error.message + "\n")
        return 1
    app_uri, properties = reply.unpack()
    say(json.dumps({"app_uri": app_uri, "properties": plain(properties)}))
    return 0


if __name__ == "__main__":
    sys.exit(run_command_line(
        sys.argv, {"serve": (lambda: Listener().serve(), 0), "query": (query, 2)},
        "usage: serve | query BUS_NAME PATH\n"))
