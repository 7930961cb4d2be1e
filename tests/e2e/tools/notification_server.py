#!/usr/bin/python3
# A stand-in for the desktop's notification server, on the session bus: it owns
# org.freedesktop.Notifications, records every notification it is asked to show, and clicks or
# dismisses one when a test says so, as a user does in a notification bubble.
#
# Runs with Debian's own python3 and python3-gi (the gi bindings are not in other Pythons).
#
#   notification_server.py serve
#       Owns the name and stays until SIGTERM. Prints "ready" once the name is owned, then one
#       line per call a client makes:
#         notify {"id", "app_name", "replaces_id", "app_icon", "summary", "body", "actions",
#                 "hints", "expire_timeout", "sender"}
#         close {"id"}
#   notification_server.py capabilities
#       Asks the running server for its capabilities and prints them as a JSON list.
#   notification_server.py invoke ID ACTION
#       Has the running server emit ActionInvoked(ID, ACTION) and then NotificationClosed(ID,
#       2: dismissed by the user), the signals a click on a bubble sends. Prints {"ok": true} or
#       {"ok": false, "error": "..."}.
import json
import os
import signal
import sys
import time

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

SERVER_NAME = "org.freedesktop.Notifications"
SERVER_PATH = "/org/freedesktop/Notifications"
# The desktop's interface, and beside it one of our own through which a test plays the user.
SERVER_XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg name="app_name" type="s" direction="in"/>
      <arg name="replaces_id" type="u" direction="in"/>
      <arg name="app_icon" type="s" direction="in"/>
      <arg name="summary" type="s" direction="in"/>
      <arg name="body" type="s" direction="in"/>
      <arg name="actions" type="as" direction="in"/>
      <arg name="hints" type="a{sv}" direction="in"/>
      <arg name="expire_timeout" type="i" direction="in"/>
      <arg name="id" type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg name="id" type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg name="name" type="s" direction="out"/>
      <arg name="vendor" type="s" direction="out"/>
      <arg name="version" type="s" direction="out"/>
      <arg name="spec_version" type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed">
      <arg name="id" type="u"/><arg name="reason" type="u"/>
    </signal>
    <signal name="ActionInvoked"><arg name="id" type="u"/><arg name="action_key" type="s"/></signal>
  </interface>
  <interface name="org.halvik.test.NotificationUser">
    <method name="Invoke">
      <arg name="id" type="u" direction="in"/>
      <arg name="action_key" type="s" direction="in"/>
    </method>
  </interface>
</node>
"""
CAPABILITIES = ["actions", "body"]
CLOSED_BY_USER = 2
CLOSED_BY_CALL = 3
CALL_TIMEOUT_MS = 10000


def say(line):
    print(line, flush=True)


def log(text):
    sys.stderr.write("%s %s\n" % (time.strftime("%H:%M:%S"), text))
    sys.stderr.flush()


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


def answer_promptly():
    """WebKitGTK asks for the capabilities with a synchronous call that gives up after 20 ms,
    and a web view whose call failed shows no notification for the rest of its life. On a busy
    machine a Python server misses that deadline now and then, so it runs ahead of other work
    where the system lets it (the GDBus thread started later inherits this)."""
    try:
        lowest = os.sched_get_priority_min(os.SCHED_FIFO)
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(lowest))
        return
    except (AttributeError, OSError):
        pass
    try:
        os.nice(-20)
    except OSError:
        pass


def serve():
    answer_promptly()
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    node = Gio.DBusNodeInfo.new_for_xml(SERVER_XML)
    desktop, user = node.interfaces
    next_id = [0]
    shown = set()
    capabilities = GLib.Variant("(as)", (CAPABILITIES,))

    def emit(name, args):
        # To every listener, as a real server does: clients match on sender and path.
        bus.emit_signal(None, SERVER_PATH, desktop.name, name, args)

    def on_desktop_call(connection, sender, path, interface_name, method, params, invocation):
        # A diagnostic trail for failure messages: which client asked what, and when.
        log("%s from %s" % (method, sender))
        if method == "GetCapabilities":
            invocation.return_value(capabilities)
        elif method == "GetServerInformation":
            invocation.return_value(
                GLib.Variant("(ssss)", ("halvik-test-notifications", "Halvik tests", "1", "1.2")))
        elif method == "Notify":
            app_name, replaces_id, app_icon, summary, body, actions, hints, expire = params.unpack()
            if replaces_id and replaces_id in shown:
                notification_id = replaces_id
            else:
                next_id[0] += 1
                notification_id = next_id[0]
            shown.add(notification_id)
            say("notify " + json.dumps({
                "id": notification_id, "app_name": app_name, "replaces_id": replaces_id,
                "app_icon": app_icon, "summary": summary, "body": body, "actions": list(actions),
                # Image data is large and not what a test compares.
                "hints": {k: plain(v) for k, v in hints.items() if "image" not in k},
                "expire_timeout": expire, "sender": sender,
            }))
            invocation.return_value(GLib.Variant("(u)", (notification_id,)))
        elif method == "CloseNotification":
            (notification_id,) = params.unpack()
            say("close " + json.dumps({"id": notification_id}))
            invocation.return_value(None)
            if notification_id in shown:
                shown.discard(notification_id)
                emit("NotificationClosed",
                     GLib.Variant("(uu)", (notification_id, CLOSED_BY_CALL)))
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def on_user_call(connection, sender, path, interface_name, method, params, invocation):
        if method != "Invoke":
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)
            return
        notification_id, action_key = params.unpack()
        if notification_id not in shown:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.InvalidArgs",
                                         "no notification %d on screen" % notification_id)
            return
        # A click in the bubble: the action, then the bubble goes away.
        emit("ActionInvoked", GLib.Variant("(us)", (notification_id, action_key)))
        shown.discard(notification_id)
        emit("NotificationClosed", GLib.Variant("(uu)", (notification_id, CLOSED_BY_USER)))
        invocation.return_value(None)

    bus.register_object(SERVER_PATH, desktop, on_desktop_call, None, None)
    bus.register_object(SERVER_PATH, user, on_user_call, None, None)

    def acquired(connection, name):
        say("ready")

    def lost(connection, name):
        say("lost " + name)
        loop.quit()

    owner = Gio.bus_own_name_on_connection(
        bus, SERVER_NAME, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, acquired, lost
    )
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGINT, loop.quit)
    loop.run()
    Gio.bus_unown_name(owner)
    return 0


def capabilities():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    try:
        reply = bus.call_sync(
            SERVER_NAME, SERVER_PATH, SERVER_NAME, "GetCapabilities", None,
            GLib.VariantType("(as)"), Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None,
        )
    except GLib.Error as error:
        sys.stderr.write(error.message + "\n")
        return 1
    say(json.dumps(reply.unpack()[0]))
    return 0


def invoke(notification_id, action_key):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    try:
        bus.call_sync(
            SERVER_NAME, SERVER_PATH, "org.halvik.test.NotificationUser", "Invoke",
            GLib.Variant("(us)", (int(notification_id), action_key)),
            None, Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None,
        )
    except GLib.Error as error:
        say(json.dumps({"ok": False, "error": error.message}))
        return 0
    say(json.dumps({"ok": True}))
    return 0


def main(argv):
    if len(argv) == 2 and argv[1] == "serve":
        return serve()
    if len(argv) == 2 and argv[1] == "capabilities":
        return capabilities()
    if len(argv) == 4 and argv[1] == "invoke":
        return invoke(argv[2], argv[3])
    sys.stderr.write("usage: serve | capabilities | invoke ID ACTION\n")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
