// A Qt program whose focused widget the accessibility bus describes as an editable text that tells
// nothing of its selection (no text interface), and that copies its selected words on Ctrl+C: only
// the capture's last resort, a synthetic copy, can read it. It claims no PRIMARY. Prints "ready"
// once its window is shown and "copied" at each copy.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>
#include <cstdio>

namespace {

class CopyOnlyText final : public QWidget {
  public:
    CopyOnlyText() { setFocusPolicy(Qt::StrongFocus); }

  protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.drawText(20, 40, QStringLiteral("words copied by the keys"));
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(QStringLiteral("words copied by the keys"));
            std::puts("copied");
            std::fflush(stdout);
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

QAccessibleInterface* describe(const QString& /*className*/, QObject* object) {
    if (auto* text = dynamic_cast<CopyOnlyText*>(object)) {
        // The bridge takes the interface over.
        return new QAccessibleWidget(text, QAccessible::EditableText, QStringLiteral("words"));
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("glimmet-copy-only-text"));
    QAccessible::installFactory(describe);
    CopyOnlyText text;
    text.setWindowTitle(QStringLiteral("Glimmet copy-only text"));
    text.resize(400, 120);
    text.move(100, 100);
    text.show();
    text.activateWindow();
    text.setFocus();
    std::puts("ready");
    std::fflush(stdout);
    return QApplication::exec();
}
