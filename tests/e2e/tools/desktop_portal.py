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
import sys

from dbus_standin import StandIn, report_outcome, run_command_line, say
from gi.repository import GLib

PORTAL_NAME = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
SETTINGS_INTERFACE = "org.freedesktop.portal.Settings"
APPEARANCE = "org.freedesktop.appearance"
NOT_FOUND = "org.freedesktop.portal.Error.NotFound"
# The test's side door: not part of any portal.
CONTROL_PATH = "/org/halvik/e2e/PortalControl"
CONTROL_INTERFACE = "org.halvik.e2e.PortalControl"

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


class SettingsPortal(StandIn):
    NAME = PORTAL_NAME

    def __init__(self, version, color_scheme):
        super().__init__()
        self.version = version
        self.settings = {APPEARANCE: {}}
        if color_scheme is not None:
            self.settings[APPEARANCE]["color-scheme"] = GLib.Variant("u", color_scheme)

    def export_objects(self):
        methods = {"ReadAll": self.read_all, "Read": self.read}
        if self.version >= 2:
            methods["ReadOne"] = self.read
        self.export(
            PORTAL_PATH, SETTINGS_XML % (READ_ONE_XML if self.version >= 2 else ""), methods,
            properties={"version": lambda: GLib.Variant("u", self.version)},
            heard=self.record,
        )
        self.export(CONTROL_PATH, CONTROL_XML, {"Change": self.change})

    def record(self, call):
        say("call %s %s" % (call.method, " ".join(str(a) for a in call.args)))

    def read_all(self, call):
        wanted = call.args[0]
        answer = {
            ns: values for ns, values in self.settings.items() if not wanted or ns in wanted
        }
        call.reply("(a{sa{sv}})", (answer,))

    def read(self, call):
        namespace, key = call.args
        value = self.settings.get(namespace, {}).get(key)
        if value is None:
            call.fail(NOT_FOUND, "Requested setting not found")
        elif call.method == "ReadOne":
            call.reply("(v)", (value,))
        else:
            # Read has always wrapped the value in one more variant.
            call.reply("(v)", (GLib.Variant("v", value),))

    def change(self, call):
        namespace = call.params.get_child_value(0).get_string()
        key = call.params.get_child_value(1).get_string()
        value = call.params.get_child_value(2).get_variant()
        self.settings.setdefault(namespace, {})[key] = value
        self.emit(PORTAL_PATH, SETTINGS_INTERFACE, "SettingChanged",
                  GLib.Variant("(ssv)", (namespace, key, value)))
        self.bus.flush_sync(None)
        call.reply()


def serve(options):
    version, color_scheme = 2, None
    while len(options) >= 2 and options[0] in ("--version", "--color-scheme"):
        if options[0] == "--version":
            version = int(options[1])
        else:
            color_scheme = int(options[1])
        options = options[2:]
    if options:
        return None
    return SettingsPortal(version, color_scheme).serve()


def change(namespace, key, value_text):
    try:
        value = GLib.Variant.parse(None, value_text, None, None)
    except GLib.Error as error:
        say(json.dumps({"ok": False, "error": error.message}))
        return 0
    return report_outcome(PORTAL_NAME, CONTROL_PATH, CONTROL_INTERFACE, "Change",
                          GLib.Variant("(ssv)", (namespace, key, value)), auto_start=False)


if __name__ == "__main__":
    sys.exit(run_command_line(
        sys.argv, {"serve": (serve, None), "change": (change, 3)},
        "usage: serve [--version N] [--color-scheme N] | change NAMESPACE KEY VALUE\n",
    ))
