#!/usr/bin/python3
"""A GTK text view for the accessibility desktop tests: an editable text with a known first line and
an Edit menu whose Cut item is bound to Ctrl+X. With --password, a window holding only a focused
password entry with a known secret instead; with --long, a text view of LONG_LINES lines; with
--tree, a focused tree view of TREE_ROWS whose cursor stands on the second row. Prints "ready" once
the window is shown."""

import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib  # noqa: E402

# The window's class (WM_CLASS) comes from the program name, read when GTK starts.
GLib.set_prgname("glimmet-text-probe")
from gi.repository import Gtk  # noqa: E402

FIRST_LINE = "Hello accessible world"
SECRET = "hunter2 secret"
LONG_LINES = 400
TREE_ROWS = ["Harbour pilots", "Lighthouse keepers count ships", "Tide tables"]


def window_of_one(title, size, place, child, focused):
    """A window holding `child` alone, shown with `focused` holding the focus, until it closes."""
    window = Gtk.Window(title=title)
    window.set_default_size(*size)
    window.move(*place)
    window.connect("destroy", Gtk.main_quit)
    window.add(child)
    window.show_all()
    focused.grab_focus()
    print("ready", flush=True)
    Gtk.main()


def password_window():
    entry = Gtk.Entry()
    entry.set_visibility(False)
    entry.set_text(SECRET)
    window_of_one("Glimmet password probe", (400, 80), (150, 500), entry, entry)


def long_window():
    scroller = Gtk.ScrolledWindow()
    view = Gtk.TextView()
    # Every line shorter than the view is wide.
    view.get_buffer().set_text("\n".join("line %d of the long text" % n for n in range(1, LONG_LINES + 1)))
    scroller.add(view)
    window_of_one("Glimmet long text probe", (600, 300), (120, 120), scroller, view)


def tree_window():
    rows = Gtk.ListStore(str)
    for row in TREE_ROWS:
        rows.append([row])
    tree = Gtk.TreeView(model=rows)
    tree.append_column(Gtk.TreeViewColumn("Crew", Gtk.CellRendererText(), text=0))
    tree.set_cursor(Gtk.TreePath(1), None, False)
    window_of_one("Glimmet tree probe", (400, 200), (150, 150), tree, tree)


def main():
    if "--password" in sys.argv[1:]:
        return password_window()
    if "--long" in sys.argv[1:]:
        return long_window()
    if "--tree" in sys.argv[1:]:
        return tree_window()
    window = Gtk.Window(title="Glimmet text probe")
    window.set_default_size(600, 300)
    window.move(100, 100)
    window.connect("destroy", Gtk.main_quit)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    window.add(box)

    accelerators = Gtk.AccelGroup()
    window.add_accel_group(accelerators)
    bar = Gtk.MenuBar()
    for title in ("File", "Edit", "View"):
        top = Gtk.MenuItem(label=title)
        menu = Gtk.Menu()
        top.set_submenu(menu)
        if title == "Edit":
            cut = Gtk.MenuItem(label="Cut")
            key, modifiers = Gtk.accelerator_parse("<Control>x")
            cut.add_accelerator("activate", accelerators, key, modifiers, Gtk.AccelFlags.VISIBLE)
            menu.append(cut)
        bar.append(top)
    box.pack_start(bar, False, False, 0)

    scroller = Gtk.ScrolledWindow()
    view = Gtk.TextView()
    view.get_buffer().set_text(FIRST_LINE + "\nsecond line of text\n")
    scroller.add(view)
    box.pack_start(scroller, True, True, 0)
    window.show_all()
    view.grab_focus()
    print("ready", flush=True)
    Gtk.main()


if __name__ == "__main__":
    sys.exit(main())
