"""What the D-Bus stand-ins in this folder share: a service on the session bus that owns one
well-known name, says "ready" on stdout once it owns it, records what it is asked as lines a test
reads, and stays until SIGTERM; and the one-shot commands with which a test talks to a running
stand-in (or to the application) and reads the answer from stdout.

Runs with Debian's own python3 and python3-gi (the gi bindings are not in other Pythons). The
stand-ins are started as scripts from this folder, so `import dbus_standin` finds this module.

Adding a stand-in (say, for another portal interface):

    import sys
    from dbus_standin import StandIn, run_command_line, say

    class Greeter(StandIn):
        NAME = "org.example.Greeter"          # the bus name it owns

        def export_objects(self):             # called once the bus is there, before the name
            self.export("/org/example/Greeter", GREETER_XML, {"Hello": self.hello})

        def hello(self, call):                # call.args: the arguments, unpacked
            say("hello " + call.args[0])      # a line the test reads
            call.reply("(s)", ("hi",))

    if __name__ == "__main__":
        sys.exit(run_command_line(sys.argv, {"serve": (lambda: Greeter().serve(), 0)},
                                  "usage: serve\\n"))

A method without a handler is answered with UnknownMethod. Exported interfaces of one stand-in
share its bus connection, so several interfaces under one name (as xdg-desktop-portal serves its
portals) are one StandIn that exports each; export() also works later, from a handler, for
objects that come and go (a portal's Request and Session objects). The harness side starts a
stand-in with HelperProcess, waits with wait_ready(), and reads the lines it printed.
"""
import json
import signal
import sys
import time

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

# Bounds each call a one-shot command makes; the harness bounds the command itself as well.
CALL_TIMEOUT_MS = 10000
UNKNOWN_METHOD = "org.freedesktop.DBus.Error.UnknownMethod"


def say(line):
    """One line on stdout, flushed at once: the harness polls the file it goes to."""
    print(line, flush=True)


def record(kind, payload, sort_keys=False):
    """A line "KIND JSON" on stdout, the form the harness parses for what a stand-in was asked;
    `sort_keys` orders every object's keys, for a record with a stable byte form."""
    say(kind + " " + json.dumps(payload, sort_keys=sort_keys))


def log(text):
    """A time-stamped diagnostic line on stderr, shown in a failing test's message."""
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


def session_bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


class Call:
    """One method call a stand-in serves."""

    def __init__(self, sender, path, interface, method, params, invocation):
        self.sender = sender
        self.path = path
        self.interface = interface
        self.method = method
        self.params = params  # the GVariant tuple, for values that must stay variants
        self.args = params.unpack()
        self.invocation = invocation

    def reply(self, signature=None, values=()):
        """Returns `values` as a tuple of `signature` ("(u)"), or nothing without one."""
        self.invocation.return_value(GLib.Variant(signature, values) if signature else None)

    def fail(self, error_name, message):
        self.invocation.return_dbus_error(error_name, message)


class StandIn:
    """A service that owns NAME on the session bus until SIGTERM or SIGINT (or until it loses the
    name: "lost NAME"). Subclasses set NAME and export their objects in export_objects()."""

    NAME = None

    def __init__(self):
        self.bus = session_bus()
        self.loop = GLib.MainLoop()

    def export_objects(self):
        raise NotImplementedError

    def on_name_acquired(self):
        """Runs once the name is owned, just before "ready" (e.g. to announce itself)."""

    def export(self, path, xml, methods, properties=None, heard=None):
        """Serves the one interface of `xml` at `path`. `methods` maps method names to handlers
        taking a Call; `properties` maps property names to functions giving their GVariant;
        `heard`, when given, sees every call first (to record it). Returns the registration id
        for unexport()."""
        interface = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]
        properties = properties or {}

        def on_call(connection, sender, object_path, interface_name, method, params, invocation):
            call = Call(sender, object_path, interface_name, method, params, invocation)
            if heard:
                heard(call)
            handler = methods.get(method)
            if handler is None:
                call.fail(UNKNOWN_METHOD, method)
            else:
                handler(call)

        def on_get(connection, sender, object_path, interface_name, name):
            getter = properties.get(name)
            return getter() if getter else None

        return self.bus.register_object(path, interface, on_call, on_get, None)

    def unexport(self, registration_id):
        self.bus.unregister_object(registration_id)

    def emit(self, path, interface, name, args=None, destination=None):
        """Emits a signal; to every listener unless `destination` names one, as real services
        do (clients match on sender and path)."""
        self.bus.emit_signal(destination, path, interface, name, args)

    def serve(self):
        self.export_objects()

        def acquired(connection, name):
            self.on_name_acquired()
            say("ready")

        def lost(connection, name):
            say("lost " + name)
            self.loop.quit()

        owner = Gio.bus_own_name_on_connection(
            self.bus, self.NAME, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, acquired, lost
        )
        quit_on_signals(self.loop.quit)
        self.loop.run()
        Gio.bus_unown_name(owner)
        return 0


def quit_on_signals(quit):
    """SIGTERM (how the harness stops a helper) and SIGINT end the main loop cleanly."""
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, quit)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGINT, quit)


def call(bus_name, path, interface, method, args=None, reply_type=None, auto_start=True):
    """A method call from a one-shot command; raises GLib.Error when it fails."""
    flags = Gio.DBusCallFlags.NONE if auto_start else Gio.DBusCallFlags.NO_AUTO_START
    return session_bus().call_sync(
        bus_name, path, interface, method, args,
        GLib.VariantType(reply_type) if reply_type else None, flags, CALL_TIMEOUT_MS, None,
    )


def report_outcome(*call_args, **call_options):
    """Makes the call() and prints {"ok": true}, or {"ok": false, "error": "..."} when it fails:
    the answer of the commands with which a test acts. Exits 0 either way."""
    try:
        call(*call_args, **call_options)
    except GLib.Error as error:
        say(json.dumps({"ok": False, "error": error.message}))
        return 0
    say(json.dumps({"ok": True}))
    return 0


def run_command_line(argv, commands, usage):
    """Runs the command argv[1] names. `commands` maps a name to (function, count): the function
    gets the count arguments that follow, or, for a count of None, all of them as one list (and
    returns None when they do not fit). Anything else prints `usage` and exits 2."""
    if len(argv) >= 2 and argv[1] in commands:
        function, count = commands[argv[1]]
        arguments = argv[2:]
        if count is None:
            status = function(arguments)
            if status is not None:
                return status
        elif len(arguments) == count:
            return function(*arguments)
    sys.stderr.write(usage)
    return 2
