// A stand-in desktop AI application for the hand-off test: one line field. Every change of the
// field is written to OUT.draft, and Return writes the field to OUT and quits.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

namespace {

void writeFile(const QString& path, const QString& text) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(text.toUtf8());
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("glimmet-ai-receiver"));
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        return 2;
    }
    const QString out = arguments.at(1);
    QWidget window;
    window.setWindowTitle(QStringLiteral("AI Receiver"));
    QVBoxLayout layout(&window);
    QLineEdit field;
    layout.addWidget(&field);
    QObject::connect(&field, &QLineEdit::textChanged,
                     [&](const QString& text) { writeFile(out + ".draft", text); });
    QObject::connect(&field, &QLineEdit::returnPressed, [&] {
        writeFile(out, field.text());
        QCoreApplication::quit();
    });
    window.resize(400, 80);
    window.show();
    field.setFocus();
    return application.exec();
}
