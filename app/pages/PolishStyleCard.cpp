/*
 * Paints one selectable card by hand: a symbol, a name, a dot when selected and a short summary.
 * The owner pushes the texts and the selected state in through setters, which ask for a repaint,
 * and painting reads that state back together with the current theme. The size hint and the
 * painting share the same padding, font and line helpers, so changing one of those moves both.
 */
#include "app/pages/PolishStyleCard.h"

#include <QPainter>
#include <QTextLayout>
#include <cmath>

#include "app/models/PolishSettingsModel.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetPainting.h"
#include "app/ui/GlimmetStatusDot.h"
#include "app/ui/SymbolIcons.h"

namespace glimmet {
namespace {

constexpr double styleCardPaddingX = 10;
constexpr double styleCardPaddingY = 9;
constexpr double styleCardSymbol = 11.5;
constexpr int styleCardSummaryLines = 2;

QFont styleCardNameFont(bool selected) {
    return glimmetSystemFont(12.5, selected ? QFont::DemiBold : QFont::Medium);
}

QFont styleCardSummaryFont() {
    return glimmetSystemFont(10.5);
}

// Measured with the bolder selected font in either state, so selecting a card does not change its
// height.
double styleCardFirstLineHeight() {
    return std::max(styleCardSymbol, QFontMetricsF(styleCardNameFont(true)).height());
}

}  // namespace

PolishStyleCard::PolishStyleCard(PolishStyle style, QWidget* parent)
    : QAbstractButton(parent), style_(style) {
    // The checked flag is where the selection is stored. As nextCheckState does nothing, a click
    // emits clicked and leaves the flag to setSelected.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setObjectName(QStringLiteral("ai.polishStyle.") + QString::fromLatin1(rawValue(style).data()));
}

void PolishStyleCard::setTexts(const QString& name, const QString& summary) {
    setText(name);
    summary_ = summary;
    // The card may cut the summary short, so the tooltip carries it whole.
    setToolTip(summary);
    setAccessibleDescription(summary);
    update();
}

void PolishStyleCard::setSelected(bool selected) {
    setChecked(selected);
    update();
}

QSize PolishStyleCard::sizeHint() const {
    // Two lines are reserved even for a short or empty summary, so the height does not depend on
    // the text.
    const double summaryHeight = styleCardSummaryLines * QFontMetricsF(styleCardSummaryFont()).lineSpacing();
    // The 4 is the gap under the first line and has to match the one paintEvent adds before the
    // summary.
    const double height = 2 * styleCardPaddingY + styleCardFirstLineHeight() + 4 + summaryHeight;
    return {160, static_cast<int>(std::ceil(height))};
}

QSize PolishStyleCard::minimumSizeHint() const {
    // Almost no minimum width: a narrow grid may squeeze the card, and the texts are elided
    // instead.
    return {10, sizeHint().height()};
}

void PolishStyleCard::paintEvent(QPaintEvent*) {
    const GlimmetTheme theme = glimmetTheme(*this);
    const bool selected = isChecked();
    const QColor heading = theme.isDark() ? QColor(255, 255, 255) : QColor(18, 55, 71);
    const QColor hairline = theme.isDark() ? QColor(200, 232, 236, 26) : QColor(18, 55, 71, 26);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = roundedPath(QRectF(rect()), 8);
    painter.fillPath(shape, selected ? theme.tint() : theme.surfaceSubtle());
    strokeInside(painter, shape, selected ? theme.tealBright() : hairline, selected ? 1.3 : 1);
    if (hasFocus()) {
        paintFocusRing(painter, shape, theme.tealBright());
    }

    const double lineHeight = styleCardFirstLineHeight();
    double x = styleCardPaddingX;
    const double y = styleCardPaddingY;
    const QPixmap symbol =
        SymbolIcons::pixmap(PolishSettingsModel::styleSymbol(style_), SymbolWeight::semibold, styleCardSymbol,
                            selected ? theme.teal() : theme.muted(), devicePixelRatioF());
    painter.drawPixmap(QPointF(x, y + (lineHeight - styleCardSymbol) / 2), symbol);
    x += styleCardSymbol + 6;
    // On a card 160 wide the name starts at 10 + 11.5 + 6 = 27.5 and gets 122.5, or 114.5 when the
    // dot's 8 are taken off.
    const double dotRoom = selected ? 6 + 2 : 0;
    const QFont nameFont = styleCardNameFont(selected);
    painter.setFont(nameFont);
    painter.setPen(selected ? theme.tealInk() : heading);
    const QRectF nameRect(x, y, width() - styleCardPaddingX - x - dotRoom, lineHeight);
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(nameFont).elidedText(text(), Qt::ElideRight, nameRect.width()));
    if (selected) {
        GlimmetStatusDot::paint(painter, QPointF(width() - styleCardPaddingX - 3, y + lineHeight / 2), 6,
                                theme.tealBright());
    }

    // The description, wrapped, cut with an ellipsis after its second line.
    const QFont summaryFont = styleCardSummaryFont();
    const QFontMetricsF metrics(summaryFont);
    const double summaryWidth = width() - 2 * styleCardPaddingX;
    QTextLayout layout(summary_, summaryFont);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    int consumed = 0;
    // Ends after two lines or when no text is left. An empty summary may leave nothing to elide,
    // hence the check on lines below.
    while (lines.size() < styleCardSummaryLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(summaryWidth);
        lines << summary_.mid(line.textStart(), line.textLength());
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // The rest of the text is joined to the last line and the whole is elided, so the ellipsis
    // comes as far right as fits. With breaks at 40 and 78 in a text of 100 characters, the second
    // line becomes characters 40 to 99, cut to the width.
    if (consumed < summary_.size() && !lines.isEmpty()) {
        lines.last() =
            metrics.elidedText(lines.last() + summary_.mid(consumed), Qt::ElideRight, summaryWidth);
    }
    painter.setFont(summaryFont);
    painter.setPen(selected ? withOpacity(theme.tealInk(), 0.85) : theme.muted());
    double lineY = y + lineHeight + 4;
    for (const QString& line : lines) {
        painter.drawText(QRectF(styleCardPaddingX, lineY, summaryWidth, metrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter, line.trimmed());
        lineY += metrics.lineSpacing();
    }
}

}  // namespace glimmet
