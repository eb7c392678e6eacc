#!/usr/bin/python3
# A stand-in org.freedesktop.FileManager1 on the session bus: appends each ShowItems call's URIs,
# one per line, to the file named by its argument, and prints "ready" once the name is owned.
# With "--silent" after the file it never answers a call, as a file manager that hangs.
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startupId" direction="in"/>
    </method>
  </interface>
</node>
"""

log_path = sys.argv[1]
silent = sys.argv[2:] == ["--silent"]


pending = []


def on_call(connection, sender, path, interface, method, parameters, invocation):
    uris, _startup = parameters.unpack()
    with open(log_path, "a", encoding="utf-8") as log:
        log.write("ShowItems " + " ".join(uris) + "\n")
    if silent:
        # Kept, so the caller gets no error when it is dropped: no answer at all.
        pending.append(invocation)
        return
    invocation.return_value(None)


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    connection.register_object("/org/freedesktop/FileManager1", info, on_call, None, None)


def on_name(connection, name):
    print("ready", flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1", Gio.BusNameOwnerFlags.NONE,
                 on_bus, on_name, None)
GLib.MainLoop().run()
