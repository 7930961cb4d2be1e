#!/usr/bin/env bash
# Writes the configuration of a test desktop's session bus into DIR and prints its path:
#
#   session-bus-config.sh DIR
#
# It is the system's session bus with one change: the desktop portals cannot be started on
# demand. Tests that need a portal run a stand-in that owns its name. A real portal would be
# started by the first program that asks for one (a sandboxed web process does: its GLib takes
# the sandbox for a Flatpak and asks the portal for settings) and would then hold the name for
# every later test on that desktop, so the stand-ins could not take it.
set -euo pipefail

dir="$1"
services="$dir/bus-services"
mkdir -p "$services"
for name in org.freedesktop.portal.Desktop org.freedesktop.portal.Documents; do
    # Services in this directory win over the system's of the same name: starting one fails
    # at once, as where no portal is installed.
    printf '[D-BUS Service]\nName=%s\nExec=/bin/false\n' "$name" >"$services/$name.service"
done
cat >"$dir/session-bus.conf" <<CONFIG
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <servicedir>$services</servicedir>
  <include>/usr/share/dbus-1/session.conf</include>
</busconfig>
CONFIG
echo "$dir/session-bus.conf"
