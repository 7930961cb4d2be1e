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
import sys
import time

from dbus_standin import StandIn, plain, record, report_outcome, run_command_line
from gi.repository import GLib

PORTAL_NAME = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS_INTERFACE = "org.freedesktop.portal.GlobalShortcuts"
REQUEST_INTERFACE = "org.freedesktop.portal.Request"
# The test's side door: not part of any portal.
CONTROL_PATH = "/org/halvik/e2e/GlobalShortcutsControl"
CONTROL_INTERFACE = "org.halvik.e2e.GlobalShortcutsControl"
INVALID_ARGUMENT = "org.freedesktop.portal.Error.InvalidArgument"
NOT_SUPPORTED = "org.freedesktop.DBus.Error.NotSupported"
DECLINED = 1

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



def sender_element(sender):
    return sender.lstrip(":").replace(".", "_")


def request_path(sender, options):
    """Where the portal answers a call: the path a client predicts from its own name and the
    handle_token it chose, and subscribes to before calling."""
    return "%s/request/%s/%s" % (
        PORTAL_PATH, sender_element(sender), options.get("handle_token", "t"),
    )


def record_call(payload):
    record("call", payload, sort_keys=True)


class GlobalShortcutsPortal(StandIn):
    NAME = PORTAL_NAME

    def __init__(self, refuse, no_trigger, without_interface):
        super().__init__()
        self.refuse = refuse
        self.no_trigger = no_trigger
        self.without_interface = without_interface
        # session path -> {"owner": unique name, "shortcuts": {id: properties},
        #                  "registration": id}; in `newest` in the order they were opened.
        self.sessions = {}
        self.newest = []

    def export_objects(self):
        if not self.without_interface:
            self.export(PORTAL_PATH, SHORTCUTS_XML, {
                "CreateSession": self.create_session,
                "BindShortcuts": self.bind_shortcuts,
                "ListShortcuts": lambda call: call.fail(
                    NOT_SUPPORTED, call.method + " is not served here"),
            }, properties={"version": lambda: GLib.Variant("u", 1)})
        self.export(CONTROL_PATH, CONTROL_XML, {"Activate": self.activate})

    def respond(self, handle, code, results):
        self.emit(handle, REQUEST_INTERFACE, "Response", GLib.Variant("(ua{sv})", (code, results)))

    def create_session(self, call):
        (options,) = call.args
        handle = request_path(call.sender, options)
        session = "%s/session/%s/%s" % (
            PORTAL_PATH, sender_element(call.sender), options.get("session_handle_token", "s"),
        )
        record_call({"method": "CreateSession", "options": options, "handle": handle,
                     "session": session})
        call.reply("(o)", (handle,))
        if self.refuse == "create":
            self.respond(handle, DECLINED, {})
            return
        registration = self.export(session, SESSION_XML, {"Close": self.close_session})
        self.sessions[session] = {"owner": call.sender, "shortcuts": {},
                                  "registration": registration}
        self.newest.append(session)
        # The first version of the interface hands the session's path back as a string.
        self.respond(handle, 0, {"session_handle": GLib.Variant("s", session)})

    def close_session(self, call):
        record_call({"method": "Close", "session": call.path})
        session = self.sessions.pop(call.path, None)
        if session is not None:
            self.unexport(session["registration"])
            if call.path in self.newest:
                self.newest.remove(call.path)
        call.reply()

    def bind_shortcuts(self, call):
        session_path, shortcuts, parent_window, options = call.args
        handle = request_path(call.sender, options)
        record_call({"method": "BindShortcuts", "session": session_path,
                     "shortcuts": plain(shortcuts), "parent_window": parent_window,
                     "options": options, "handle": handle})
        session = self.sessions.get(session_path)
        if session is None or session["owner"] != call.sender:
            call.fail(INVALID_ARGUMENT, "Invalid session")
            return
        call.reply("(o)", (handle,))
        if self.refuse == "bind":
            self.respond(handle, DECLINED, {})
            return
        bound = []
        for sid, props in shortcuts:
            answer = {"description": GLib.Variant("s", props.get("description", ""))}
            trigger = props.get("preferred_trigger", "")
            if not self.no_trigger and trigger:
                answer["trigger_description"] = GLib.Variant("s", trigger)
                session["shortcuts"][sid] = props
            bound.append((sid, answer))
        self.respond(handle, 0, {"shortcuts": GLib.Variant("a(sa{sv})", bound)})

    def activate(self, call):
        (shortcut_id,) = call.args
        if not self.newest:
            call.fail(CONTROL_INTERFACE + ".NoSession", "no open session")
            return
        session = self.newest[-1]
        if shortcut_id not in self.sessions[session]["shortcuts"]:
            call.fail(CONTROL_INTERFACE + ".NotBound", shortcut_id + " has no key in " + session)
            return
        stamp = int(time.monotonic() * 1000)
        for name in ("Activated", "Deactivated"):
            self.emit(PORTAL_PATH, SHORTCUTS_INTERFACE, name,
                      GLib.Variant("(osta{sv})", (session, shortcut_id, stamp, {})))
        self.bus.flush_sync(None)
        call.reply()


def serve(options):
    refuse, no_trigger, without_interface = None, False, False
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
            return None
    return GlobalShortcutsPortal(refuse, no_trigger, without_interface).serve()


def activate(shortcut_id):
    return report_outcome(PORTAL_NAME, CONTROL_PATH, CONTROL_INTERFACE, "Activate",
                          GLib.Variant("(s)", (shortcut_id,)), auto_start=False)


if __name__ == "__main__":
    sys.exit(run_command_line(
        sys.argv, {"serve": (serve, None), "activate": (activate, 1)},
        "usage: serve [--refuse create|bind] [--no-trigger] [--without-interface]"
        " | activate ID\n",
    ))
