#!/usr/bin/python3
# A stand-in desktop portal with only a file chooser, on the session bus: each OpenFile or SaveFile
# call is written to the log file (its first argument) as one line "Method parent current_name
# folder", and answered, as the portal does, with the request's object path and then the Response
# signal on that path: code 0 with the URI given as the second argument. With a third argument
# "hold" the dialog stays open: the log gets a line "request PATH", and the Response comes on
# SIGUSR1 (code 0 with the URI) or SIGUSR2 (code 1, cancelled). Prints "ready" once the name is
# owned.
import signal
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="OpenFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="SaveFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""

log_path = sys.argv[1]
answer_uri = sys.argv[2]
holding = len(sys.argv) > 3 and sys.argv[3] == "hold"
held = []


def answer(connection, sender, request, code):
    results = {"uris": GLib.Variant("as", [answer_uri])} if code == 0 else {}
    connection.emit_signal(sender, request, "org.freedesktop.portal.Request", "Response",
                           GLib.Variant("(ua{sv})", (code, results)))


def close_held(code):
    while held:
        answer(*held.pop(0), code)
    return GLib.SOURCE_CONTINUE


def on_call(connection, sender, path, interface, method, parameters, invocation):
    parent, _title, options = parameters.unpack()
    folder = bytes(options.get("current_folder", b"")).rstrip(b"\0").decode("utf-8", "replace")
    with open(log_path, "a", encoding="utf-8") as log:
        log.write(" ".join([method, parent, options.get("current_name", "-"), folder]) + "\n")
    token = options.get("handle_token", "t")
    request = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)
    invocation.return_value(GLib.Variant("(o)", (request,)))
    if holding:
        held.append((connection, sender, request))
        with open(log_path, "a", encoding="utf-8") as log:
            log.write("request " + request + "\n")
        return
    answer(connection, sender, request, 0)


def on_property(connection, sender, path, interface, name):
    return GLib.Variant("u", 3)


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    connection.register_object("/org/freedesktop/portal/desktop", info, on_call, on_property, None)


def on_name(connection, name):
    print("ready", flush=True)


GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, close_held, 0)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR2, close_held, 1)
Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                 on_bus, on_name, None)
GLib.MainLoop().run()
