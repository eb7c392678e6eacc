#!/usr/bin/python3
"""A Qt 5 QPlainTextEdit for the desktop tests (FeatherPad's editor is one): the text of the Qt 6
probe, at 100, 100, its accessibility bridge on whatever the desktop's switch says. Prints "ready"
once the window is shown."""

import os
import sys

os.environ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"

from PyQt5.QtWidgets import QApplication, QPlainTextEdit  # noqa: E402


def main():
    app = QApplication(sys.argv)
    app.setApplicationName("glimmet-qt5-text-probe")
    edit = QPlainTextEdit("Hello accessible world\nsecond line of text\n")
    edit.setWindowTitle("Glimmet Qt 5 text probe")
    edit.resize(600, 300)
    edit.move(100, 100)
    edit.show()
    edit.activateWindow()
    edit.setFocus()
    print("ready", flush=True)
    return app.exec_()


if __name__ == "__main__":
    sys.exit(main())
