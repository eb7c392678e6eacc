// A stand-in terminal window for the paste road's desktop test. It appends one line to LOG per
// key it handles: "newtab" for Ctrl+Shift+T, "paste:" and the fetched text for Ctrl+Shift+V (the
// clipboard) or Shift+Insert (PRIMARY), "return" for Return. Like a busy terminal it asks for the
// pasted text only DELAY ms after the key (default 600), and logs keys in the order they came.
// Usage: glimmet_terminal_standin LOG [DELAY]
//
// As a terminal server (like a terminal whose windows are opened over D-Bus by a short-lived
// client) it starts with no window and opens one for each line written to FIFO; its windows carry
// CLASS as their WM_CLASS class and prefix their log lines with their number ("1:paste:…").
// Usage: glimmet_terminal_standin --serve FIFO CLASS LOG [DELAY]
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

namespace {

class StandInTerminal final : public QWidget {
  public:
    StandInTerminal(QString log, int fetchDelayMs, QString prefix = {})
        : log_(std::move(log)), prefix_(std::move(prefix)), fetchDelayMs_(fetchDelayMs) {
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
            file.write((prefix_ + line + QLatin1Char('\n')).toUtf8());
        }
    }

    const QString log_;
    const QString prefix_;
    const int fetchDelayMs_;
};

// Opens a window per line read from the FIFO, which it holds open for writing too so that a
// client's closing it is no end of input.
int serveWindows(QApplication& application, const QStringList& arguments) {
    if (arguments.size() < 5) {
        return 2;
    }
    QCoreApplication::setApplicationName(arguments.at(3));
    const int fifo = ::open(QFile::encodeName(arguments.at(2)).constData(), O_RDWR | O_NONBLOCK);
    if (fifo < 0) {
        return 3;
    }
    const QString log = arguments.at(4);
    const int delay = arguments.size() > 5 ? arguments.at(5).toInt() : 600;
    std::vector<std::unique_ptr<StandInTerminal>> windows;
    QSocketNotifier notifier(fifo, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t count = ::read(fifo, buffer, sizeof buffer);
        for (ssize_t i = 0; i < count; ++i) {
            if (buffer[i] != '\n') {
                continue;
            }
            windows.push_back(std::make_unique<StandInTerminal>(
                log, delay, QString::number(windows.size() + 1) + QLatin1Char(':')));
            windows.back()->resize(400, 300);
            windows.back()->move(100 + 40 * static_cast<int>(windows.size()), 100);
            windows.back()->show();
        }
    });
    const int status = application.exec();
    ::close(fifo);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1 && arguments.at(1) == QStringLiteral("--serve")) {
        return serveWindows(application, arguments);
    }
    if (arguments.size() < 2) {
        return 2;
    }
    StandInTerminal window(arguments.at(1), arguments.size() > 2 ? arguments.at(2).toInt() : 600);
    window.resize(400, 300);
    window.show();
    window.setFocus();
    return application.exec();
}
