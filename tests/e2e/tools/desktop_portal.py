#!/usr/bin/python3
# A stand-in for the desktop portal's settings, on the session bus: it owns
# org.freedesktop.portal.Desktop and serves org.freedesktop.portal.Settings at
# /org/freedesktop/portal/desktop as xdg-desktop-portal does, with settings a test chooses and
# changes while the application runs.
#
# Runs with Debian's own python3 and python3-gi (the gi bindings are not in other Pythons).
#
#   desktop_portal.py serve [--version N] [--color-scheme N]
#       Owns the portal name and stays until SIGTERM. Prints "ready" once the name is owned,
#       then "call METHOD ARGUMENTS" for every Settings call it answers, one line each.
#       --version 1 serves a portal from before ReadOne (Read only; its answer is a variant
#       holding another variant). Without --color-scheme the appearance namespace is empty, so
#       reading the setting fails with org.freedesktop.portal.Error.NotFound.
#   desktop_portal.py change NAMESPACE KEY VALUE
#       Has the running stand-in store VALUE (GVariant text, "uint32 1") under NAMESPACE/KEY and
#       emit SettingChanged for it. Prints {"ok": true} once the signal is out, or
#       {"ok": false, "error": "..."}.
import json
import signal
import sys

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

PORTAL_NAME = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
SETTINGS_INTERFACE = "org.freedesktop.portal.Settings"
APPEARANCE = "org.freedesktop.appearance"
NOT_FOUND = "org.freedesktop.portal.Error.NotFound"
# The test's side door: not part of any portal.
CONTROL_PATH = "/org/halvik/e2e/PortalControl"
CONTROL_INTERFACE = "org.halvik.e2e.PortalControl"
CALL_TIMEOUT_MS = 10000

SETTINGS_XML = """
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadAll">
      <arg type="as" name="namespaces" direction="in"/>
      <arg type="a{sa{sv}}" name="value" direction="out"/>
    </method>
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    %s
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""
READ_ONE_XML = """
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
"""
CONTROL_XML = """
<node>
  <interface name="org.halvik.e2e.PortalControl">
    <method name="Change">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="in"/>
    </method>
  </interface>
</node>
"""


def say(line):
    print(line, flush=True)


def serve(version, color_scheme):
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    settings = {APPEARANCE: {}}
    if color_scheme is not None:
        settings[APPEARANCE]["color-scheme"] = GLib.Variant("u", color_scheme)

    settings_node = Gio.DBusNodeInfo.new_for_xml(
        SETTINGS_XML % (READ_ONE_XML if version >= 2 else "")
    )
    control_node = Gio.DBusNodeInfo.new_for_xml(CONTROL_XML)

    def on_settings_call(connection, sender, path, interface, method, params, invocation):
        args = params.unpack()
        say("call %s %s" % (method, " ".join(str(a) for a in args)))
        if method == "ReadAll":
            wanted = args[0]
            answer = {
                ns: values for ns, values in settings.items() if not wanted or ns in wanted
            }
            invocation.return_value(GLib.Variant("(a{sa{sv}})", (answer,)))
            return
        namespace, key = args
        value = settings.get(namespace, {}).get(key)
        if value is None:
            invocation.return_dbus_error(NOT_FOUND, "Requested setting not found")
        elif method == "ReadOne":
            invocation.return_value(GLib.Variant("(v)", (value,)))
        else:
            # Read has always wrapped the value in one more variant.
            invocation.return_value(GLib.Variant("(v)", (GLib.Variant("v", value),)))

    def on_settings_get(connection, sender, path, interface, name):
        return GLib.Variant("u", version) if name == "version" else None

    def on_control_call(connection, sender, path, interface, method, params, invocation):
        namespace = params.get_child_value(0).get_string()
        key = params.get_child_value(1).get_string()
        value = params.get_child_value(2).get_variant()
        settings.setdefault(namespace, {})[key] = value
        bus.emit_signal(
            None, PORTAL_PATH, SETTINGS_INTERFACE, "SettingChanged",
            GLib.Variant("(ssv)", (namespace, key, value)),
        )
        bus.flush_sync(None)
        invocation.return_value(None)

    bus.register_object(
        PORTAL_PATH, settings_node.interfaces[0], on_settings_call, on_settings_get, None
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


def change(namespace, key, value_text):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    try:
        value = GLib.Variant.parse(None, value_text, None, None)
        bus.call_sync(
            PORTAL_NAME, CONTROL_PATH, CONTROL_INTERFACE, "Change",
            GLib.Variant("(ssv)", (namespace, key, value)),
            None, Gio.DBusCallFlags.NO_AUTO_START, CALL_TIMEOUT_MS, None,
        )
    except GLib.Error as error:
        say(json.dumps({"ok": False, "error": error.message}))
        return 0
    say(json.dumps({"ok": True}))
    return 0


def main(argv):
    if len(argv) >= 2 and argv[1] == "serve":
        version, color_scheme = 2, None
        options = argv[2:]
        while len(options) >= 2 and options[0] in ("--version", "--color-scheme"):
            if options[0] == "--version":
                version = int(options[1])
            else:
                color_scheme = int(options[1])
            options = options[2:]
        if not options:
            return serve(version, color_scheme)
    if len(argv) == 5 and argv[1] == "change":
        return change(argv[2], argv[3], argv[4])
    sys.stderr.write(
        "usage: serve [--version N] [--color-scheme N] | change NAMESPACE KEY VALUE\n"
    )
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
