#!/usr/bin/python3
# The command a desktop runs for a desktop entry, as GLib's GDesktopAppInfo reads its Exec (what
# GNOME's session and launchers use): unescaped and split into words.
#
# Runs with Debian's own python3 and python3-gi (the gi bindings are not in other Pythons).
#
#   desktop_command.py FILE
#       Prints the words as a JSON array; fails when GLib cannot read the entry.
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
if info is None:
    sys.exit("GLib cannot read " + sys.argv[1])
ok, words = GLib.shell_parse_argv(info.get_commandline())
if not ok:
    sys.exit("GLib cannot split the command of " + sys.argv[1])
print(json.dumps(words))
