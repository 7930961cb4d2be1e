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
import sys

from dbus_standin import StandIn, call, log, plain, record, report_outcome, run_command_line, say
from gi.repository import GLib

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
</node>
"""
USER_INTERFACE = "org.halvik.test.NotificationUser"
USER_XML = """
<node>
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


class NotificationServer(StandIn):
    NAME = SERVER_NAME

    def __init__(self):
        super().__init__()
        self.next_id = 0
        self.shown = set()

    def export_objects(self):
        self.export(SERVER_PATH, SERVER_XML, {
            "GetCapabilities": lambda call: call.reply("(as)", (CAPABILITIES,)),
            "GetServerInformation": lambda call: call.reply(
                "(ssss)", ("halvik-test-notifications", "Halvik tests", "1", "1.2")),
            "Notify": self.notify,
            "CloseNotification": self.close,
        }, heard=lambda call: log("%s from %s" % (call.method, call.sender)))
        self.export(SERVER_PATH, USER_XML, {"Invoke": self.invoke})

    def emit_desktop(self, name, args):
        self.emit(SERVER_PATH, SERVER_NAME, name, args)

    def notify(self, call):
        app_name, replaces_id, app_icon, summary, body, actions, hints, expire = call.args
        if replaces_id and replaces_id in self.shown:
            notification_id = replaces_id
        else:
            self.next_id += 1
            notification_id = self.next_id
        self.shown.add(notification_id)
        record("notify", {
            "id": notification_id, "app_name": app_name, "replaces_id": replaces_id,
            "app_icon": app_icon, "summary": summary, "body": body, "actions": list(actions),
            # Image data is large and not what a test compares.
            "hints": {k: plain(v) for k, v in hints.items() if "image" not in k},
            "expire_timeout": expire, "sender": call.sender,
        })
        call.reply("(u)", (notification_id,))

    def close(self, call):
        (notification_id,) = call.args
        record("close", {"id": notification_id})
        call.reply()
        if notification_id in self.shown:
            self.shown.discard(notification_id)
            self.emit_desktop("NotificationClosed",
                              GLib.Variant("(uu)", (notification_id, CLOSED_BY_CALL)))

    def invoke(self, call):
        notification_id, action_key = call.args
        if notification_id not in self.shown:
            call.fail("org.freedesktop.DBus.Error.InvalidArgs",
                      "no notification %d on screen" % notification_id)
            return
        # A click in the bubble: the action, then the bubble goes away.
        self.emit_desktop("ActionInvoked", GLib.Variant("(us)", (notification_id, action_key)))
        self.shown.discard(notification_id)
        self.emit_desktop("NotificationClosed",
                          GLib.Variant("(uu)", (notification_id, CLOSED_BY_USER)))
        call.reply()


def serve():
    answer_promptly()
    return NotificationServer().serve()


def capabilities():
    try:
        reply = call(SERVER_NAME, SERVER_PATH, SERVER_NAME, "GetCapabilities",
                     reply_type="(as)")
    except GLib.Error as error:
        sys.stderr.write(error.message + "\n")
        return 1
    say(json.dumps(reply.unpack()[0]))
    return 0


def invoke(notification_id, action_key):
    return report_outcome(SERVER_NAME, SERVER_PATH, USER_INTERFACE, "Invoke",
                          GLib.Variant("(us)", (int(notification_id), action_key)))


if __name__ == "__main__":
    sys.exit(run_command_line(
        sys.argv,
        {"serve": (serve, 0), "capabilities": (capabilities, 0), "invoke": (invoke, 2)},
        "usage: serve | capabilities | invoke ID ACTION\n",
    ))
