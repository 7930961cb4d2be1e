#!/usr/bin/python3
# Reads what a program's dialogs and pop-up menus show, through the desktop's accessibility
# service (AT-SPI), as a screen reader does: the texts and buttons of a dialog, the entries of a
# menu with where they are on screen.
#
# Runs with Debian's own python3 and python3-gi (the gi bindings are not in other Pythons).
# Only the program's own top-level windows other than its main window are walked: the web
# page's tree lives in the web process, which does not answer while a page waits for a dialog.
#
#   accessibility_reader.py dialogs PID
#       Prints one JSON list: per dialog on screen {"name" (what it is announced as), "texts":
#       [...], "buttons": [...], "entries": [...]}.
#   accessibility_reader.py menus PID
#       Prints one JSON list: per pop-up menu on screen {"items": [{"name", "enabled", "x",
#       "y", "width", "height"}, ...]} (screen coordinates; separators left out).
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# A message dialog is an alert to assistive technology.
DIALOG_ROLES = (Atspi.Role.DIALOG, Atspi.Role.ALERT, Atspi.Role.FILE_CHOOSER)
# Bounds the walk in a program that stopped answering; milliseconds.
REPLY_TIMEOUT_MS = 5000


def showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def children(node):
    return [node.get_child_at_index(i) for i in range(node.get_child_count())]


def descendants(node):
    for child in children(node):
        yield child
        yield from descendants(child)


def application_of(pid):
    desktop = Atspi.get_desktop(0)
    for application in children(desktop):
        try:
            if application.get_process_id() == pid:
                return application
        except Exception:  # an application that went away meanwhile
            continue
    return None


def dialogs(application):
    found = []
    for window in children(application):
        if window.get_role() not in DIALOG_ROLES or not showing(window):
            continue
        entry = {"name": window.get_name(), "texts": [], "buttons": [], "entries": []}
        for node in descendants(window):
            role = node.get_role()
            if role == Atspi.Role.LABEL and node.get_name():
                entry["texts"].append(node.get_name())
            elif role == Atspi.Role.PUSH_BUTTON:
                entry["buttons"].append(node.get_name())
            elif role in (Atspi.Role.TEXT, Atspi.Role.ENTRY):
                entry["entries"].append(node.get_text(0, -1))
        found.append(entry)
    return found


def menus(application):
    found = []
    for window in children(application):
        if window.get_role() != Atspi.Role.WINDOW or not showing(window):
            continue
        for menu in descendants(window):
            if menu.get_role() != Atspi.Role.MENU or not showing(menu):
                continue
            items = []
            for item in children(menu):
                if item.get_role() == Atspi.Role.SEPARATOR or not showing(item):
                    continue
                extents = item.get_extents(Atspi.CoordType.SCREEN)
                items.append({
                    "name": item.get_name(),
                    "enabled": item.get_state_set().contains(Atspi.StateType.ENABLED),
                    "x": extents.x, "y": extents.y,
                    "width": extents.width, "height": extents.height,
                })
            found.append({"items": items})
    return found


def main(argv):
    if len(argv) != 3 or argv[1] not in ("dialogs", "menus"):
        sys.stderr.write("usage: dialogs PID | menus PID\n")
        return 2
    Atspi.set_timeout(REPLY_TIMEOUT_MS, REPLY_TIMEOUT_MS)
    application = application_of(int(argv[2]))
    if application is None:
        print(json.dumps([]))
        return 0
    print(json.dumps(dialogs(application) if argv[1] == "dialogs" else menus(application)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
