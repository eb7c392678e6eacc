#!/usr/bin/python3
"""A window holding only a focused password field with a known secret, for the capture-safety
desktop tests: GTK 4's PasswordEntry (gtk4) or a Qt 5 QLineEdit in password mode (qt5).
Prints "window <X window id>" once the X server mapped the window, so the test waits for that
event rather than looking for the window again and again."""

import os
import sys

SECRET = "hunter2secret"


def gtk4():
    # GTK 4's default renderer compiles its shaders with Mesa's software GL at first use, into a
    # cache that the test's private cache folder never keeps: seconds of CPU, many more on a
    # loaded machine. Cairo draws the one field at once.
    os.environ.setdefault("GSK_RENDERER", "cairo")
    import gi

    gi.require_version("Gtk", "4.0")
    gi.require_version("GdkX11", "4.0")
    from gi.repository import GdkX11, Gio, Gtk  # noqa: F401 (GdkX11 gives the surface its X id)

    def activate(app):
        window = Gtk.ApplicationWindow(application=app, title="Glimmet password gtk4")
        window.set_default_size(400, 60)
        entry = Gtk.PasswordEntry()
        entry.set_text(SECRET)
        window.set_child(entry)

        def mapped(surface, _spec):
            if surface.get_mapped():
                print("window", surface.get_xid(), flush=True)
                surface.disconnect_by_func(mapped)

        window.realize()
        window.get_surface().connect("notify::mapped", mapped)
        window.present()
        entry.grab_focus()

    # Not unique: a copy left from an earlier run would be asked to open a window and this one would
    # quit at once.
    app = Gtk.Application(application_id="org.glimmet.PasswordProbe", flags=Gio.ApplicationFlags.NON_UNIQUE)
    app.connect("activate", activate)
    app.run(None)


def qt5():
    from PyQt5.QtCore import QEvent, QObject
    from PyQt5.QtWidgets import QApplication, QLineEdit

    class ExposeWatch(QObject):
        def eventFilter(self, watched, event):
            if event.type() == QEvent.Expose and watched.isExposed() and not self.told:
                self.told = True
                print("window", int(entry.winId()), flush=True)
            return False

    app = QApplication(sys.argv)
    entry = QLineEdit(SECRET)
    entry.setEchoMode(QLineEdit.Password)
    entry.setWindowTitle("Glimmet password qt5")
    entry.resize(400, 40)
    watch = ExposeWatch()
    watch.told = False
    entry.winId()  # the native window exists before it is shown, so its events can be watched
    entry.windowHandle().installEventFilter(watch)
    entry.show()
    entry.setFocus()
    app.exec_()


if __name__ == "__main__":
    {"gtk4": gtk4, "qt5": qt5}[sys.argv[1]]()
