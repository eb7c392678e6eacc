// The desktop entry of the tests' AI receiver (desktop/AIReceiver.cpp): the window class the
// hand-off finds it by, and the command that starts it.
#pragma once

#include <QFile>
#include <QString>

namespace glimmet::rig {

// Writes the entry at `path`, starting `command`; false when it could not be written.
inline bool writeAIReceiverEntry(const QString& path, const QString& command) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const QByteArray text = QStringLiteral(
                                "[Desktop Entry]\nType=Application\nName=AI Receiver\nExec=%1\n"
                                "StartupWMClass=glimmet-ai-receiver\n")
                                .arg(command)
                                .toUtf8();
    return file.write(text) == text.size();
}

}  // namespace glimmet::rig
