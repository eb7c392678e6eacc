#!/usr/bin/python3
"""A program on the accessibility bus that answers slowly, for the desktop tests of what a hung
application may not do to Glimmet. It shows an ordinary window (GTK's own bridge switched off) and
puts a tree of its own on the bus instead: a frame holding one focused, editable text whose first
word is selected. Every call is answered after --answer-ms milliseconds; with --never-write, the
calls that change the text are never answered at all (each prints "write pending"); with
--late-insert=MS, an insertion changes the text at once and is answered after MS milliseconds
(every change prints "text: " and the whole text). Its bridge offers no server of its own
for connections straight to it (an empty address, as Qt's says), or the one given by
--bus-address=ADDRESS ("a11y-bus" names the accessibility bus's own socket, another process's).
Prints "ready" once registered, then serves until killed."""

import os
import sys

os.environ["NO_AT_BRIDGE"] = "1"

import gi  # noqa: E402

gi.require_version("Gtk", "3.0")
from gi.repository import Gio, GLib  # noqa: E402

GLib.set_prgname("glimmet-slow-peer")
from gi.repository import Gtk  # noqa: E402

TEXT = "slowword and more words"
SELECTION = (0, 8)
ROOT = "/org/a11y/atspi/accessible/root"

# AT-SPI state bits: active, editable, enabled, focusable, focused, sensitive, showing, visible.
STATES = {
    ROOT: [],
    "/win": [1, 8, 24, 25, 30],
    "/text": [7, 8, 11, 12, 24, 25, 30],
}

# AT-SPI role numbers of the role names used here, as GetRole answers them.
ROLE_NUMBERS = {"application": 75, "frame": 23, "text": 61, "document web": 95, "paragraph": 73,
                "section": 85, "link": 88}

XML = """
<node>
  <interface name="org.a11y.atspi.Accessible">
    <method name="GetRoleName"><arg type="s" direction="out"/></method>
    <method name="GetRole"><arg type="u" direction="out"/></method>
    <method name="GetState"><arg type="au" direction="out"/></method>
    <method name="GetInterfaces"><arg type="as" direction="out"/></method>
    <method name="GetChildren"><arg type="a(so)" direction="out"/></method>
    <property name="Name" type="s" access="read"/>
    <property name="Parent" type="(so)" access="read"/>
    <property name="ChildCount" type="i" access="read"/>
  </interface>
  <interface name="org.a11y.atspi.Application">
    <method name="GetApplicationBusAddress"><arg type="s" direction="out"/></method>
  </interface>
  <interface name="org.a11y.atspi.Component">
    <method name="GetExtents">
      <arg type="u" direction="in"/><arg type="(iiii)" direction="out"/>
    </method>
    <method name="GetAccessibleAtPoint">
      <arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="in"/>
      <arg type="(so)" direction="out"/>
    </method>
  </interface>
  <interface name="org.a11y.atspi.Text">
    <method name="GetNSelections"><arg type="i" direction="out"/></method>
    <method name="GetSelection">
      <arg type="i" direction="in"/><arg type="i" direction="out"/><arg type="i" direction="out"/>
    </method>
    <method name="GetText">
      <arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="s" direction="out"/>
    </method>
    <method name="GetRangeExtents">
      <arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="in"/>
      <arg type="i" direction="out"/><arg type="i" direction="out"/>
      <arg type="i" direction="out"/><arg type="i" direction="out"/>
    </method>
    <property name="CharacterCount" type="i" access="read"/>
    <property name="CaretOffset" type="i" access="read"/>
  </interface>
  <interface name="org.a11y.atspi.EditableText">
    <method name="DeleteText">
      <arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="b" direction="out"/>
    </method>
    <method name="InsertText">
      <arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="i" direction="in"/>
      <arg type="b" direction="out"/>
    </method>
  </interface>
</node>
"""


def bits(states):
    words = [0, 0]
    for state in states:
        words[state // 32] |= 1 << (state % 32)
    return words


def main():
    answer_ms = 0
    never_write = "--never-write" in sys.argv[1:]
    late_insert_ms = 0
    text = [TEXT]
    for argument in sys.argv[1:]:
        if argument.startswith("--answer-ms="):
            answer_ms = int(argument.split("=", 1)[1])
        if argument.startswith("--late-insert="):
            late_insert_ms = int(argument.split("=", 1)[1])
    bus_address = ""
    for argument in sys.argv[1:]:
        if argument.startswith("--bus-address="):
            bus_address = argument.split("=", 1)[1]

    window = Gtk.Window(title="Glimmet slow peer")
    window.set_default_size(500, 200)
    window.move(300, 200)
    window.connect("destroy", Gtk.main_quit)
    window.add(Gtk.Label(label=TEXT))
    window.show_all()

    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
    bus = Gio.DBusConnection.new_for_address_sync(
        address,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    name = bus.get_unique_name()
    if bus_address == "a11y-bus":
        bus_address = address.split(",")[0]
    info = Gio.DBusNodeInfo.new_for_xml(XML)
    roles = {ROOT: "application", "/win": "frame", "/text": "text"}
    children = {ROOT: ["/win"], "/win": ["/text"], "/text": []}
    parents = {ROOT: "/org/a11y/atspi/null", "/win": ROOT, "/text": "/win"}
    interfaces = {
        ROOT: ["org.a11y.atspi.Accessible", "org.a11y.atspi.Application"],
        "/win": ["org.a11y.atspi.Accessible", "org.a11y.atspi.Component"],
        "/text": ["org.a11y.atspi.Accessible", "org.a11y.atspi.Component", "org.a11y.atspi.Text",
                  "org.a11y.atspi.EditableText"],
    }

    def extents():
        x, y = window.get_position()
        width, height = window.get_size()
        return (x, y, width, height)

    def method(_connection, _sender, path, _interface, member, parameters, invocation):
        if member in ("DeleteText", "InsertText") and not never_write:
            if member == "InsertText":
                at, inserted, _length = parameters.unpack()
                text[0] = text[0][:at] + inserted + text[0][at:]
            else:
                start, end = parameters.unpack()
                text[0] = text[0][:start] + text[0][end:]
            print("text: " + text[0], flush=True)
            if member == "InsertText" and late_insert_ms > 0:
                reply = GLib.Variant("(b)", (True,))
                GLib.timeout_add(late_insert_ms, lambda: invocation.return_value(reply) and False)
                return
        if member in ("DeleteText", "InsertText") and never_write:
            pending.append(invocation)  # kept, never answered
            print("write pending", flush=True)
            return
        answers = {
            "GetRoleName": lambda: GLib.Variant("(s)", (roles[path],)),
            "GetRole": lambda: GLib.Variant("(u)", (ROLE_NUMBERS[roles[path]],)),
            "GetState": lambda: GLib.Variant("(au)", (bits(STATES[path]),)),
            "GetInterfaces": lambda: GLib.Variant("(as)", (interfaces[path],)),
            "GetChildren": lambda: GLib.Variant("(a(so))", ([(name, child) for child in children[path]],)),
            "GetExtents": lambda: GLib.Variant("((iiii))", (extents(),)),
            "GetAccessibleAtPoint": lambda: GLib.Variant("((so))", ((name, "/text"),)),
            "GetNSelections": lambda: GLib.Variant("(i)", (1,)),
            "GetSelection": lambda: GLib.Variant("(ii)", SELECTION),
            "GetText": lambda: GLib.Variant("(s)", (text[0][parameters.unpack()[0]:parameters.unpack()[1]],)),
            "GetRangeExtents": lambda: GLib.Variant("(iiii)", extents()),
            "DeleteText": lambda: GLib.Variant("(b)", (True,)),
            "InsertText": lambda: GLib.Variant("(b)", (True,)),
            "GetApplicationBusAddress": lambda: GLib.Variant("(s)", (bus_address,)),
        }
        if member not in answers:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", member)
            return
        reply = answers[member]()
        if answer_ms <= 0:
            invocation.return_value(reply)
            return
        GLib.timeout_add(answer_ms, lambda: invocation.return_value(reply) and False)

    def prop(_connection, _sender, path, _interface, member):
        return {
            "Name": GLib.Variant("s", "Glimmet slow peer"),
            "Parent": GLib.Variant("(so)", (name, parents[path])),
            "ChildCount": GLib.Variant("i", len(children[path])),
            "CharacterCount": GLib.Variant("i", len(text[0])),
            "CaretOffset": GLib.Variant("i", SELECTION[1]),
        }[member]

    pending = []
    for path in roles:
        for interface in info.interfaces:
            bus.register_object(path, interface, method, prop, None)
    bus.call_sync("org.a11y.atspi.Registry", ROOT, "org.a11y.atspi.Socket", "Embed",
                  GLib.Variant("((so))", ((name, ROOT),)), GLib.VariantType("((so))"),
                  Gio.DBusCallFlags.NONE, -1, None)
    print("ready", flush=True)
    Gtk.main()


if __name__ == "__main__":
    sys.exit(main())
