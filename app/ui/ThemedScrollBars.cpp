#include "app/ui/ThemedScrollBars.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>
#include <QStyle>

#include "app/ui/GlimmetAppearance.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {

ThemedScrollBars::ThemedScrollBars(QObject* parent) : QObject(parent) {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
    }
}

ThemedScrollBars::~ThemedScrollBars() {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
}

QString ThemedScrollBars::sheet(const GlimmetTheme& theme, int extent) {
    return QStringLiteral(
               "QScrollBar:vertical { width: %1px; background: %2; margin: 0; border: none; }"
               "QScrollBar:horizontal { height: %1px; background: %2; margin: 0; border: none; }"
               "QScrollBar::handle { background: %3; border-radius: 3px; margin: 3px; }"
               "QScrollBar::handle:vertical { min-height: 32px; }"
               "QScrollBar::handle:horizontal { min-width: 32px; }"
               "QScrollBar::handle:hover { background: %4; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(extent)
        .arg(styleSheetColor(theme.canvas()), styleSheetColor(theme.line()), styleSheetColor(theme.subtle()));
}

void ThemedScrollBars::apply(QScrollBar& bar) {
    if (!wearsGlimmetTheme(bar)) {
        return;
    }
    // The application style's own thickness, so pages keep their widths.
    const int extent = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QString wanted = sheet(glimmetTheme(bar), extent);
    if (bar.styleSheet() != wanted) {
        bar.setStyleSheet(wanted);
    }
}

bool ThemedScrollBars::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // At its showing too: a bar polished before its view joined a themed window (a view given a
    // style sheet of its own while unparented, a dialog's view built first) is not polished again.
    if (type == QEvent::Polish || type == QEvent::PaletteChange || type == QEvent::Show) {
        if (auto* bar = qobject_cast<QScrollBar*>(watched)) {
            apply(*bar);
        } else if (auto* window = qobject_cast<QWidget*>(watched); type == QEvent::PaletteChange &&
                                                                   window != nullptr && window->isWindow() &&
                                                                   wearsGlimmetTheme(*window)) {
            // A new theme reaches a bar with a sheet of its own through its window only.
            for (QScrollBar* child : window->findChildren<QScrollBar*>()) {
                apply(*child);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace glimmet
