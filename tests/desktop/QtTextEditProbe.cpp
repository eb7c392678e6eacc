// A Qt text edit for the desktop tests, as the GTK text view of atspi-text-view.py: an editable
// text with a known first line at 100, 100, whose accessibility bridge is on whatever the desktop's
// switch says. Prints "ready" once the window is shown.
#include <QApplication>
#include <QTextEdit>
#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("glimmet-qt-text-probe"));
    QTextEdit edit;
    edit.setAcceptRichText(false);
    edit.setPlainText(QStringLiteral("Hello accessible world\nsecond line of text\n"));
    edit.setWindowTitle(QStringLiteral("Glimmet Qt text probe"));
    edit.resize(600, 300);
    edit.move(100, 100);
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    std::puts("ready");
    std::fflush(stdout);
    return QApplication::exec();
}
