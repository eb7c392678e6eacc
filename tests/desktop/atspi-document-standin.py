#!/usr/bin/python3
"""A stand-in for a browser's document on the accessibility bus, for the accessibility desktop tests.
It answers the Accessible, Text and Hypertext calls the way web content does: the document's text
holds one U+FFFC per paragraph, each paragraph holds its own words and its part of the selection.
/doc's selection runs from inside the first paragraph to inside the third; /multi holds two
selections at once; /inline has a link inside its words. Prints the bus name once the objects are
there, then serves until killed."""

import sys

from gi.repository import Gio, GLib

EMBED = "\ufffc"
INTERFACES = ["org.a11y.atspi.Accessible", "org.a11y.atspi.Text", "org.a11y.atspi.Hypertext"]

# path -> (role, text, selections, children)
NODES = {
    "/doc": ("document web", EMBED * 3, [(0, 3)], ["/p1", "/p2", "/p3"]),
    "/p1": ("paragraph", "First paragraph here", [(6, 20)], []),
    "/p2": ("paragraph", "Second one", [(0, 10)], []),
    "/p3": ("paragraph", "Third and last", [(0, 5)], []),
    "/multi": ("section", "alpha beta gamma delta", [(0, 5), (11, 16)], []),
    "/inline": ("paragraph", "see " + EMBED + " now", [(0, 9)], ["/link"]),
    "/link": ("link", "the link", [(0, 8)], []),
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
  <interface name="org.a11y.atspi.Text">
    <method name="GetNSelections"><arg type="i" direction="out"/></method>
    <method name="GetSelection">
      <arg type="i" direction="in"/><arg type="i" direction="out"/><arg type="i" direction="out"/>
    </method>
    <method name="GetText">
      <arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="s" direction="out"/>
    </method>
    <property name="CharacterCount" type="i" access="read"/>
    <property name="CaretOffset" type="i" access="read"/>
  </interface>
  <interface name="org.a11y.atspi.Hypertext">
    <method name="GetLinkIndex">
      <arg type="i" direction="in"/><arg type="i" direction="out"/>
    </method>
  </interface>
</node>
"""


def main():
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
    bus = Gio.DBusConnection.new_for_address_sync(
        address,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    name = bus.get_unique_name()
    info = Gio.DBusNodeInfo.new_for_xml(XML)

    def parent_of(path):
        for other, node in NODES.items():
            if path in node[3]:
                return other
        return "/org/a11y/atspi/null"

    def method(_connection, _sender, path, _interface, member, parameters, invocation):
        role, text, selections, children = NODES[path]
        answers = {
            "GetRoleName": lambda: GLib.Variant("(s)", (role,)),
            "GetRole": lambda: GLib.Variant("(u)", (ROLE_NUMBERS[role],)),
            "GetState": lambda: GLib.Variant("(au)", ([1 << 25, 0],)),
            "GetInterfaces": lambda: GLib.Variant("(as)", (INTERFACES,)),
            "GetChildren": lambda: GLib.Variant("(a(so))", ([(name, child) for child in children],)),
            "GetNSelections": lambda: GLib.Variant("(i)", (len(selections),)),
            "GetSelection": lambda: GLib.Variant("(ii)", selections[parameters.unpack()[0]]),
            "GetText": lambda: GLib.Variant("(s)", (text[parameters.unpack()[0]:parameters.unpack()[1]],)),
            "GetLinkIndex": lambda: GLib.Variant(
                "(i)", (text[:parameters.unpack()[0]].count(EMBED) if text[parameters.unpack()[0]:][:1] == EMBED
                        else -1,)),
        }
        invocation.return_value(answers[member]())

    def prop(_connection, _sender, path, _interface, member):
        role, text, selections, children = NODES[path]
        return {
            "Name": GLib.Variant("s", ""),
            "Parent": GLib.Variant("(so)", (name, parent_of(path))),
            "ChildCount": GLib.Variant("i", len(children)),
            "CharacterCount": GLib.Variant("i", len(text)),
            "CaretOffset": GLib.Variant("i", selections[0][1] if selections else 0),
        }[member]

    for path in NODES:
        for interface in info.interfaces:
            bus.register_object(path, interface, method, prop, None)
    print(name, flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    sys.exit(main())
