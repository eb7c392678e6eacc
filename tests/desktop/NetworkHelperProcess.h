#pragma once

#include <QDir>
#include <QFile>
#include <QString>

namespace glimmet::rig {

// The program's network helper, when one runs: a child process named glimmet-network, started by
// whichever of the program's threads made the first request. 0 when none runs.
inline qint64 networkHelperOf(qint64 pid) {
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        if (!children.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& child : children.readAll().simplified().split(' ')) {
            QFile name(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(child)));
            if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "glimmet-network") {
                return child.toLongLong();
            }
        }
    }
    return 0;
}

}  // namespace glimmet::rig
