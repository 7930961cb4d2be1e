#!/usr/bin/python3
# A stand-in for the desktop portal's global shortcuts, on the session bus: it owns
# org.freedesktop.portal.Desktop and serves org.freedesktop.portal.GlobalShortcuts at
# /org/freedesktop/portal/desktop as xdg-desktop-portal does (each call answered through a
# Request's Response signal, sessions closed through org.freedesktop.portal.Session), records
# what a client asks, and presses a bound shortcut when a test says so, as a user's keyboard
# does.
#
# Runs with Debian's own python3 and python3-gi (the gi bindings are not in other Pythons).
#
#   global_shortcuts_portal.py serve [--refuse create|bind] [--no-trigger] [--without-interface]
#       Owns the portal name and stays until SIGTERM. Prints "ready" once the name is owned,
#       then one line per call a client makes:
#         call {"method": "CreateSession", "options": {...}, "handle": PATH, "session": PATH}
#         call {"method": "BindShortcuts", "session": PATH, "shortcuts": [[ID, {...}], ...],
#               "parent_window": S, "options": {...}, "handle": PATH}
#         call {"method": "Close", "session": PATH}
#       --refuse create|bind answers that call as a user who declines (response 1).
#       --no-trigger binds the shortcuts without assigning any key to them.
#       --without-interface owns the name but serves no global shortcuts, as a portal whose
#       desktop has none: every call fails with UnknownMethod.
#   global_shortcuts_portal.py activate ID
#       Has the running stand-in emit Activated and then Deactivated for shortcut ID of the
#       newest open session. Prints {"ok": true} once the signals are out, or
#       {"ok": false, "error": "..."}.
import json
import signal
import sys
import time

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

PORTAL_NAME = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS_INTERFACE = "org.freedesktop.portal.GlobalShortcuts"
REQUEST_INTERFACE = "org.freedesktop.portal.Request"
# The test's side door: not part of any portal.
CONTROL_PATH = "/org/halvik/e2e/GlobalShortcutsControl"
CONTROL_INTERFACE = "org.halvik.e2e.GlobalShortcutsControl"
CALL_TIMEOUT_MS = 10000

SHORTCUTS_XML = """
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <signal name="ShortcutsChanged">
      <arg type="o" name="session_handle"/>
      <arg type="a(sa{sv})" name="shortcuts"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""
SESSION_XML = """
<node>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
    <signal name="Closed"><arg type="a{sv}" name="details"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""
CONTROL_XML = """
<node>
  <interface name="org.halvik.e2e.GlobalShortcutsControl">
    <method name="Activate"><arg type="s" name="shortcut_id" direction="in"/></method>
  </interface>
</node>
"""


def say(line):
    print(line, flush=True)


def record(call):
    say("call " + json.dumps(call, sort_keys=True))


def plain(variant_dict):
    """A{sv} unpacked to JSON-friendly values."""
    return {key: value for key, value in variant_dict.items()}


def sender_element(sender):
    return sender.lstrip(":").replace(".", "_")


def serve(refuse, no_trigger, without_interface):
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    # session path -> {"owner": unique name, "shortcuts": {id: properties}, "registration": id}
    sessions = {}
    newest = []

    session_node = Gio.DBusNodeInfo.new_for_xml(SESSION_XML)
    shortcuts_node = Gio.DBusNodeInfo.new_for_xml(SHORTCUTS_XML)
    control_node = Gio.DBusNodeInfo.new_for_xml(CONTROL_XML)

    def respond(handle, code, results):
        bus.emit_signal(
            None, handle, REQUEST_INTERFACE, "Response", GLib.Variant("(ua{sv})", (code, results))
        )

    def on_session_call(connection, sender, path, interface, method, params, invocation):
        record({"method": "Close", "session": path})
        session = sessions.pop(path, None)
        if session is not None:
            bus.unregister_object(session["registration"])
            if path in newest:
                newest.remove(path)
        invocation.return_value(None)

    def create_session(sender, options, invocation):
        element = sender_element(sender)
        handle = "%s/request/%s/%s" % (PORTAL_PATH, element, options.get("handle_token", "t"))
        session = "%s/session/%s/%s" % (
            PORTAL_PATH, element, options.get("session_handle_token", "s"),
        )
        record({"method": "CreateSession", "options": options, "handle": handle,
                "session": session})
        invocation.return_value(GLib.Variant("(o)", (handle,)))
        if refuse == "create":
            respond(handle, 1, {})
            return
        registration = bus.register_object(
            session, session_node.interfaces[0], on_session_call, None, None
        )
        sessions[session] = {"owner": sender, "shortcuts": {}, "registration": registration}
        newest.append(session)
        # The first version of the interface hands the session's path back as a string.
        respond(handle, 0, {"session_handle": GLib.Variant("s", session)})

    def bind_shortcuts(sender, params, invocation):
        session_path, shortcuts, parent_window, options = params
        handle = "%s/request/%s/%s" % (
            PORTAL_PATH, sender_element(sender), options.get("handle_token", "t"),
        )
        record({"method": "BindShortcuts", "session": session_path,
                "shortcuts": [[sid, plain(props)] for sid, props in shortcuts],
                "parent_window": parent_window, "options": options, "handle": handle})
        session = sessions.get(session_path)
        if session is None or session["owner"] != sender:
            invocation.return_dbus_error(
                "org.freedesktop.portal.Error.InvalidArgument", "Invalid session"
            )
            return
        invocation.return_value(GLib.Variant("(o)", (handle,)))
        if refuse == "bind":
            respond(handle, 1, {})
            return
        bound = []
        for sid, props in shortcuts:
            answer = {"description": GLib.Variant("s", props.get("description", ""))}
            trigger = props.get("preferred_trigger", "")
            if not no_trigger and trigger:
                answer["trigger_description"] = GLib.Variant("s", trigger)
                session["shortcuts"][sid] = props
            bound.append((sid, answer))
        respond(handle, 0, {"shortcuts": GLib.Variant("a(sa{sv})", bound)})

    def on_shortcuts_call(connection, sender, path, interface, method, params, invocation):
        if method == "CreateSession":
            create_session(sender, params.unpack()[0], invocation)
        elif method == "BindShortcuts":
            bind_shortcuts(sender, params.unpack(), invocation)
        else:
            invocation.return_dbus_error(
                "org.freedesktop.DBus.Error.NotSupported", method + " is not served here"
            )

    def on_shortcuts_get(connection, sender, path, interface, name):
        return GLib.Variant("u", 1) if name == "version" else None

    def on_control_call(connection, sender, path, interface, method, params, invocation):
        shortcut_id = params.unpack()[0]
        if not newest:
            invocation.return_dbus_error(CONTROL_INTERFACE + ".NoSession", "no open session")
            return
        session = newest[-1]
        if shortcut_id not in sessions[session]["shortcuts"]:
            invocation.return_dbus_error(
                CONTROL_INTERFACE + ".NotBound", shortcut_id + " has no key in " + session
            )
            return
        stamp = int(time.monotonic() * 1000)
        for name in ("Activated", "Deactivated"):
            bus.emit_signal(
                None, PORTAL_PATH, SHORTCUTS_INTERFACE, name,
                GLib.Variant("(osta{sv})", (session, shortcut_id, stamp, {})),
            )
        bus.flush_sync(None)
        invocation.return_value(None)

    if not without_interface:
        bus.register_object(
            PORTAL_PATH, shortcuts_node.interfaces[0], on_shortcuts_call, on_shortcuts_get, None
        )
    bus.register_object(CONTROL_PATH, control_node.interfaces[0], on_control_call, None, None)

    def acquired(connection, name):
        say("ready")

    def lost(connection, name):
        say("lost " + name)
        loop.quit()

    owner = Gio.bus_own_name_on_connection(
        bus, PORTAL_NAME, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, acquired, lost
    )
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGINT, loop.quit)
    loop.run()
    Gio.bus_unown_name(owner)
    return 0


def activate(shortcut_id):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    try:
        bus.call_sync(
            PORTAL_NAME, CONTROL_PATH, CONTROL_INTERFACE, "Activate",
            GLib.Variant("(s)", (shortcut_id,)),
            None, Gio.DBusCallFlags.NO_AUTO_START, CALL_TIMEOUT_MS, None,
        )
    except GLib.Error as error:
        say(json.dumps({"ok": False, "error": error.message}))
        return 0
    say(json.dumps({"ok": True}))
    return 0


def main(argv):
    if len(argv) >= 2 and argv[1] == "serve":
        refuse, no_trigger, without_interface = None, False, False
        options = argv[2:]
        while options:
            if options[0] == "--refuse" and len(options) >= 2 and options[1] in ("create", "bind"):
                refuse = options[1]
                options = options[2:]
            elif options[0] == "--no-trigger":
                no_trigger = True
                options = options[1:]
            elif options[0] == "--without-interface":
                without_interface = True
                options = options[1:]
            else:
                break
        if not options:
            return serve(refuse, no_trigger, without_interface)
    if len(argv) == 3 and argv[1] == "activate":
        return activate(argv[2])
    sys.stderr.write(
        "usage: serve [--refuse create|bind] [--no-trigger] [--without-interface]"
        " | activate ID\n"
    )
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
