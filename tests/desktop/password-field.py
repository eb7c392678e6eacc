#!/usr/bin/python3
"""A window holding only a focused password field with a known secret, for the capture-safety
desktop tests: GTK 4's PasswordEntry (gtk4) or a Qt 5 QLineEdit in password mode (qt5).
Prints "ready" once the window is shown."""

import sys

SECRET = "hunter2secret"


def gtk4():
    import gi

    gi.require_version("Gtk", "4.0")
    from gi.repository import Gtk

    def activate(app):
        window = Gtk.ApplicationWindow(application=app, title="Glimmet password gtk4")
        window.set_default_size(400, 60)
        entry = Gtk.PasswordEntry()
        entry.set_text(SECRET)
        window.set_child(entry)
        window.present()
        entry.grab_focus()
        print("ready", flush=True)

    app = Gtk.Application(application_id="org.glimmet.PasswordProbe")
    app.connect("activate", activate)
    app.run(None)


def qt5():
    from PyQt5.QtWidgets import QApplication, QLineEdit

    app = QApplication(sys.argv)
    entry = QLineEdit(SECRET)
    entry.setEchoMode(QLineEdit.Password)
    entry.setWindowTitle("Glimmet password qt5")
    entry.resize(400, 40)
    entry.show()
    entry.setFocus()
    print("ready", flush=True)
    app.exec_()


if __name__ == "__main__":
    {"gtk4": gtk4, "qt5": qt5}[sys.argv[1]]()
