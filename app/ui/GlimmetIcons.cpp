/*
 * Loads icons from the embedded images and, when none of an icon's files is found, draws a simple
 * mark in their place so the result is not null.
 */
#include "app/ui/GlimmetIcons.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace glimmet {
namespace {

// A four-pointed spark in the accent teal.
QPixmap drawnMark(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Four curves join the tips, with control points pulled towards the centre to hollow the
    // sides. At size 18 the centre is 9, the top tip is at (9, 0.72), the first control point at
    // (11.16, 6.84) and the right tip at (17.28, 9).
    const double c = size / 2.0;
    const double r = size * 0.46;
    const double w = size * 0.12;
    QPainterPath path;
    path.moveTo(c, c - r);
    path.quadTo(c + w, c - w, c + r, c);
    path.quadTo(c + w, c + w, c, c + r);
    path.quadTo(c - w, c + w, c - r, c);
    path.quadTo(c - w, c - w, c, c - r);
    painter.fillPath(path, QColor(38, 184, 171));
    return pixmap;
}

QIcon iconFromResources(const QString& name, std::initializer_list<int> sizes) {
    QIcon icon;
    for (const int size : sizes) {
        const QString path = QStringLiteral(":/glimmet/images/%1-%2.png").arg(name).arg(size);
        // Absent sizes are skipped, so the icon stays null when no file exists, which is what the
        // callers test.
        if (QFile::exists(path)) {
            icon.addFile(path, QSize(size, size));
        }
    }
    return icon;
}

}  // namespace

QIcon glimmetMenuBarIcon() {
    QIcon icon = iconFromResources(QStringLiteral("GlimmetTray"), {18, 36});
    if (icon.isNull()) {
        icon.addPixmap(drawnMark(18));
        icon.addPixmap(drawnMark(36));
    }
    return icon;
}

QIcon glimmetApplicationIcon() {
    QIcon icon = iconFromResources(QStringLiteral("GlimmetMark"), {48, 128, 256});
    if (icon.isNull()) {
        icon.addPixmap(drawnMark(128));
    }
    return icon;
}

}  // namespace glimmet
