// What the screenshot programs share: the event loop turned until painting settles, and the folder
// the pictures go to, which counts every picture that could not be written.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>

namespace glimmet::shots {

// Turns the event loop for `ms` (at least once), so layouts, animations and paints finish.
inline void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (timer.elapsed() < ms);
}

// Turns the event loop (at least once) until `condition` holds or `limitMs` passed; false when
// it never held.
inline bool settleUntil(const std::function<bool()>& condition, int limitMs = 3000) {
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (condition()) {
            return true;
        }
    } while (timer.elapsed() < limitMs);
    return false;
}

// True once `widget` and every wrapped label in it are as tall as their text needs at their width:
// a grab before that cuts the text off.
inline bool laidOutInFull(const QWidget& widget) {
    if (const QLayout* layout = widget.layout();
        layout != nullptr && layout->hasHeightForWidth() &&
        widget.height() < layout->totalHeightForWidth(widget.width())) {
        return false;
    }
    for (const QLabel* label : widget.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&widget) && label->wordWrap() &&
            label->height() < label->heightForWidth(label->width())) {
            return false;
        }
    }
    return true;
}

class ShotFolder {
  public:
    // The folder named by the first argument, else `fallback`; made when missing.
    ShotFolder(int argc, char** argv, const QString& fallback = QStringLiteral("."))
        : path_(argc > 1 ? QString::fromLocal8Bit(argv[1]) : fallback) {
        QDir().mkpath(path_);
    }

    const QString& path() const { return path_; }

    bool save(const QPixmap& pixmap, const QString& fileName) {
        const QString file = path_ + QLatin1Char('/') + fileName;
        if (pixmap.save(file)) {
            return true;
        }
        qWarning("could not write %s", qPrintable(file));
        ++failures_;
        return false;
    }

    bool grab(QWidget& widget, const QString& fileName) { return save(widget.grab(), fileName); }

    // A shot that had nothing to draw counts as a failure too.
    void missing(const QString& what) {
        qWarning("nothing to draw for %s", qPrintable(what));
        ++failures_;
    }

    int failures() const { return failures_; }
    int exitCode() const { return failures_ == 0 ? 0 : 1; }

  private:
    QString path_;
    int failures_ = 0;
};

}  // namespace glimmet::shots
