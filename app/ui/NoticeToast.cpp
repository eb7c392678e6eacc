#include "app/ui/NoticeToast.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetPainting.h"
#include "app/ui/PathBreaks.h"

namespace glimmet {
namespace {

// At most `lines` lines: a longer notice ends in an ellipsis.
QString atMostLines(const QString& text, const QFont& font, int width, int lines) {
    const QFontMetrics metrics(font);
    const QRect bounds = metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text);
    if (bounds.height() <= metrics.lineSpacing() * lines + 1) {
        return text;
    }
    QString cut = text;
    while (!cut.isEmpty() &&
           metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, cut + QStringLiteral("…"))
                   .height() > metrics.lineSpacing() * lines + 1) {
        cut.chop(1);
    }
    return cut + QStringLiteral("…");
}

}  // namespace

NoticeToast::NoticeToast(const QString& text, const QString& closeLabel, std::function<void()> onClose,
                         QWidget* parent, bool warning)
    : QWidget(parent), layout_(this), text_(text), warning_(warning) {
    setObjectName(QStringLiteral("noticeToast"));
    const GlimmetTheme theme = parent != nullptr ? glimmetTheme(*parent) : GlimmetTheme::light();
    themedDark_ = theme.isDark();
    layout_.setContentsMargins(14, 9, 10, 9);
    layout_.setSpacing(9);
    mark_ =
        addTo<SurfaceSymbol>(layout_, warning ? "exclamationmark.triangle.fill" : "checkmark.circle.fill",
                             13.5, SymbolWeight::semibold, warning ? theme.warning() : theme.tealBright());
    mark_->setObjectName(warning ? QStringLiteral("noticeWarningMark") : QStringLiteral("noticeCheckMark"));
    auto* label =
        addTo<SurfaceLabel>(layout_, QString(), 12.5, QFont::Medium, theme.inkStrong(), false, true);
    label_ = label;
    label->setObjectName(QStringLiteral("noticeText"));
    // A warning may name what went wrong (settings, a file): it gets more lines than a confirmation.
    const int textWidth = maximumWidth - 80;
    label->setText(
        atMostLines(withPathBreaks(text), label->font(), textWidth, warning ? warningLines : noticeLines));
    label->setMaximumWidth(textWidth);
    // A wrapping label asks for a narrow width of its own; a notice that fits on one line keeps it.
    const QFontMetrics metrics(label->font());
    label->setMinimumWidth(std::min(metrics.horizontalAdvance(label->text()) + 1, textWidth));
    // And for the height of one line: the toast is as tall as its wrapped lines.
    label->setMinimumHeight(
        metrics.boundingRect(QRect(0, 0, label->minimumWidth(), 10000), Qt::TextWordWrap, label->text())
            .height());
    close_ = addTo<SurfaceRowButton>(
        layout_, 10,
        [](bool) {
            return SurfaceRowButton::Look{Qt::transparent, Qt::transparent};
        },
        std::move(onClose));
    close_->setObjectName(QStringLiteral("noticeClose"));
    close_->setAccessibleName(closeLabel);
    close_->setFixedSize(20, 20);
    auto closeMark = std::make_unique<SurfaceSymbol>("xmark", 10, SymbolWeight::semibold, theme.muted(), 20);
    closeMark_ = closeMark.get();
    static_cast<SurfaceRowButton*>(close_)->layout().addWidget(closeMark.release());
    setMaximumWidth(maximumWidth);
}

void NoticeToast::applyTheme() {
    const GlimmetTheme theme = glimmetTheme(*this);
    if (theme.isDark() == themedDark_) {
        return;
    }
    themedDark_ = theme.isDark();
    setLabelSymbol(*mark_, warning_ ? "exclamationmark.triangle.fill" : "checkmark.circle.fill", 13.5,
                   SymbolWeight::semibold, warning_ ? theme.warning() : theme.tealBright());
    setLabelColor(*label_, theme.inkStrong());
    setLabelSymbol(*closeMark_, "xmark", 10, SymbolWeight::semibold, theme.muted());
    update();
}

void NoticeToast::changeEvent(QEvent* event) {
    // A toast made before its window took the scheme, or shown across a change of it, follows it.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        applyTheme();
    }
    QWidget::changeEvent(event);
}

void NoticeToast::paintEvent(QPaintEvent*) {
    applyTheme();
    const GlimmetTheme theme = glimmetTheme(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QPainterPath shape = capsulePath(body);
    // Opaque: the page under the toast would otherwise show through its text.
    QColor ground = theme.surface();
    ground.setAlpha(255);
    painter.fillPath(shape, ground);
    strokeInside(painter, shape, theme.line(), 1);
}

}  // namespace glimmet
