// A stand-in terminal window for the paste road's desktop test. It appends one line to LOG per
// key it handles: "newtab" for Ctrl+Shift+T, "paste:" and the fetched text for Ctrl+Shift+V (the
// clipboard) or Shift+Insert (PRIMARY), "return" for Return. Like a busy terminal it asks for the
// pasted text only DELAY ms after the key (default 600), and logs keys in the order they came.
// Usage: glimmet_terminal_standin LOG [DELAY]
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

namespace {

class StandInTerminal final : public QWidget {
  public:
    StandInTerminal(QString log, int fetchDelayMs) : log_(std::move(log)), fetchDelayMs_(fetchDelayMs) {
        setWindowTitle(QStringLiteral("Terminal stand-in"));
        setFocusPolicy(Qt::StrongFocus);
    }

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        const Qt::KeyboardModifiers modifiers =
            event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        const bool controlShift = modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
        if (controlShift && event->key() == Qt::Key_T) {
            append(QStringLiteral("newtab"));
        } else if (controlShift && event->key() == Qt::Key_V) {
            fetchLater(QClipboard::Clipboard);
        } else if (modifiers == Qt::ShiftModifier && event->key() == Qt::Key_Insert) {
            fetchLater(QClipboard::Selection);
        } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            append(QStringLiteral("return"));
        }
    }

  private:
    void fetchLater(QClipboard::Mode mode) {
        QTimer::singleShot(fetchDelayMs_, this, [this, mode] {
            QString text = QGuiApplication::clipboard()->text(mode);
            text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
            append(QStringLiteral("paste:") + text);
        });
    }

    void append(const QString& line) {
        QFile file(log_);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            file.write((line + QLatin1Char('\n')).toUtf8());
        }
    }

    const QString log_;
    const int fetchDelayMs_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        return 2;
    }
    StandInTerminal window(arguments.at(1), arguments.size() > 2 ? arguments.at(2).toInt() : 600);
    window.resize(400, 300);
    window.show();
    window.setFocus();
    return application.exec();
}
