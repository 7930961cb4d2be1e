#!/usr/bin/python3
# Another program's window to drag something out of, as a user drags a file out of a file
# manager: a window filled with one drag source that offers either files (text/uri-list, the way
# file managers offer them) or plain text.
#
# Runs with Debian's own python3 and python3-gi (the gi bindings are not in other Pythons).
#
#   drag_source.py files TITLE PATH...
#   drag_source.py text TITLE TEXT
#       Shows the window and prints "ready XID" once it is on screen; then one line per thing
#       that happens to a drag: "begin", "data TARGET" (a drop target asked for the data),
#       "failed RESULT" (nobody took it), "end". Stays until SIGTERM.
import signal
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GdkX11, GLib, Gtk  # noqa: E402,F401

SIZE = 200


def say(line):
    print(line, flush=True)


def main(argv):
    if len(argv) < 4 or argv[1] not in ("files", "text"):
        sys.stderr.write("usage: files TITLE PATH... | text TITLE TEXT\n")
        return 2
    kind, title, items = argv[1], argv[2], argv[3:]

    window = Gtk.Window(title=title)
    window.set_default_size(SIZE, SIZE)
    window.move(0, 0)
    source = Gtk.EventBox()
    source.add(Gtk.Label(label="drag me"))
    window.add(source)

    targets = Gtk.TargetList.new([])
    if kind == "files":
        targets.add_uri_targets(0)
    else:
        targets.add_text_targets(0)
    source.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    source.drag_source_set_target_list(targets)

    def on_data_get(widget, context, selection, info, time):
        say("data " + selection.get_target().name())
        if kind == "files":
            selection.set_uris([GLib.filename_to_uri(path, None) for path in items])
        else:
            selection.set_text(items[0], -1)

    source.connect("drag-begin", lambda *args: say("begin"))
    source.connect("drag-data-get", on_data_get)
    source.connect("drag-failed", lambda w, c, result: say("failed " + result.value_nick) or False)
    source.connect("drag-end", lambda *args: say("end"))

    def on_mapped(widget, event):
        say("ready %d" % widget.get_window().get_xid())
        return False

    window.connect("map-event", on_mapped)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, Gtk.main_quit)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGINT, Gtk.main_quit)
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
