// A Qt text edit for the desktop tests, as the GTK text view of atspi-text-view.py: an editable
// text with a known first line at 100, 100, whose accessibility bridge is on whatever the desktop's
// switch says. "--plain": a QPlainTextEdit in its place. "--table": a table whose current cell
// (second row, first column) holds a known text. Prints "ready" once the window is shown.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTextEdit>
#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<QWidget> table() {
    auto widget = std::make_unique<QTableWidget>(3, 2);
    const char* const words[3][2] = {
        {"north", "east"}, {"Lighthouse keepers count ships", "west"}, {"south", "centre"}};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 2; ++column) {
            widget->setItem(
                row, column,
                std::make_unique<QTableWidgetItem>(QString::fromUtf8(words[row][column])).release());
        }
    }
    widget->setColumnWidth(0, 300);
    widget->setCurrentCell(1, 0);
    return widget;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("glimmet-qt-text-probe"));
    const QStringList arguments = QApplication::arguments();
    const QString text = QStringLiteral("Hello accessible world\nsecond line of text\n");
    std::unique_ptr<QWidget> edit;
    if (arguments.contains(QStringLiteral("--table"))) {
        edit = table();
    } else if (arguments.contains(QStringLiteral("--plain"))) {
        edit = std::make_unique<QPlainTextEdit>(text);
    } else {
        auto rich = std::make_unique<QTextEdit>();
        rich->setAcceptRichText(false);
        rich->setPlainText(text);
        edit = std::move(rich);
    }
    edit->setWindowTitle(QStringLiteral("Glimmet Qt text probe"));
    edit->resize(600, 300);
    edit->move(100, 100);
    edit->show();
    edit->activateWindow();
    edit->setFocus();
    std::puts("ready");
    std::fflush(stdout);
    return QApplication::exec();
}
