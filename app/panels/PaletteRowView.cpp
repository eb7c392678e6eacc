/*
 * Resolves how one palette entry looks and draws it. look() turns the item and the selected,
 * confirming and dark states into plain colours, texts and flags, and paint() follows that result,
 * so a change of state rules belongs in look() and a change of geometry in paint(). height() is
 * static because the list needs it before any row is built, and it shares the padding and line
 * constants with paint(); the two must stay in step or text leaves its row.
 */
#include "app/panels/PaletteRowView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "app/panels/CapsuleSkinColors.h"
#include "app/panels/PaletteSymbolCache.h"
#include "app/ui/GlimmetFonts.h"

namespace glimmet {

namespace {

constexpr double rowPaddingX = 10;
constexpr double rowPaddingY = 7.5;
constexpr double tileSize = 28;
constexpr double rowSpacing = 10;
constexpr double titleLine = 17;
constexpr double subtitleLine = 14;
constexpr double textSpacing = 1.5;
constexpr double shortcutWidth = 44;

QColor rowWhite(double opacity) {
    QColor color(Qt::white);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QColor rowFaded(QColor color, double opacity) {
    // Multiplies the alpha the colour already has, where rowWhite() sets it outright.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QString rowText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

bool PaletteRowView::needsConfirmation(const PaletteItem& item) {
    // Entries with another kind of payload give a null pointer here and never ask for
    // confirmation.
    const auto* action = item.execution.as<PaletteItem::ExecutionPayload::action>();
    return action != nullptr && action->descriptor.requiresConfirmation;
}

std::optional<std::string> PaletteRowView::shortcutHint(int index) {
    // The index counts from zero: 0 gives "Ctrl+1" and 8 gives "Ctrl+9".
    if (index < 0 || index > 8) {
        return std::nullopt;
    }
    return "Ctrl+" + std::to_string(index + 1);
}

double PaletteRowView::height(const PaletteItem& item) {
    // With a subtitle the text takes 17 + 1.5 + 14 = 32.5 and the row 47.5; without one the tile's
    // 28 decides and the row is 43. The item's own subtitle counts, not the confirmation prompt,
    // so arming a row does not move the rows below. A prompt on a 43-high row still fits, as its
    // two lines need 32.5.
    const double text = item.subtitle.empty() ? titleLine : titleLine + textSpacing + subtitleLine;
    return std::max(tileSize, text) + 2 * rowPaddingY;
}

PaletteRowView::Look PaletteRowView::look() const {
    Look look;
    const bool confirming = confirmationPrompt.has_value();
    // Armed, the row takes the capsule's confirming red, selected or not.
    look.background = confirming ? CapsuleAccents::confirmingFill(false)
                                 : (isSelected ? tealAccent : QColor(Qt::transparent));
    // Drawn on a fill: the selected row's white inks.
    const bool lit = isSelected || confirming;
    look.tileFill = lit ? rowWhite(0.22) : rowFaded(tealAccent, isDark ? 0.14 : 0.1);
    if (item.swatchColor) {
        look.showsSwatch = true;
        QColor swatch(item.swatchColor->red, item.swatchColor->green, item.swatchColor->blue);
        // setAlphaF() expects 0 to 1, so a value outside is brought to the nearer end.
        swatch.setAlphaF(static_cast<float>(std::clamp(item.swatchColor->alpha(), 0.0, 1.0)));
        look.swatchFill = swatch;
    }
    look.symbolColor = lit ? QColor(Qt::white) : tealAccent;
    look.titleColor = lit ? QColor(Qt::white) : inkStrong;
    look.titleSemibold = lit;
    look.subtitle = confirming ? *confirmationPrompt : item.subtitle;
    look.showsSubtitle = !look.subtitle.empty();
    // The prompt is a sentence, so it keeps the system font even on a transform entry.
    look.subtitleMonospaced = item.category == PaletteItem::Category::transform && !confirming;
    if (confirming) {
        look.subtitleColor = QColor(Qt::white);
    } else if (needsConfirmation(item)) {
        // The warning red is for an unselected row; on the accent fill the subtitle turns full
        // white, brighter than the 0.84 of an ordinary selected row.
        look.subtitleColor = lit ? QColor(Qt::white) : CapsuleAccents::failureRed();
    } else {
        look.subtitleColor = isSelected ? rowWhite(0.84) : mutedInk;
    }
    look.showsBadge = item.badgeText.has_value();
    look.badgeText = lit ? QColor(Qt::white) : tealAccent;
    look.badgeFill = lit ? rowWhite(0.2) : rowFaded(tealAccent, isDark ? 0.16 : 0.12);
    look.shortcutHint = shortcutHint(index);
    look.shortcutColor = lit ? rowWhite(0.85) : rowFaded(mutedInk, 0.65);
    return look;
}

void PaletteRowView::paint(QPainter& painter, const QRectF& rect) const {
    const Look l = look();
    // One painter serves the rows of a whole paint, so the pen, brush, font and hints changed here
    // are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Without this the fills would be outlined with whatever pen the painter carries.
    painter.setPen(Qt::NoPen);
    if (l.background.alpha() > 0) {
        painter.setBrush(l.background);
        painter.drawRoundedRect(rect, 9, 9);
    }

    const QRectF tile(rect.left() + rowPaddingX, rect.center().y() - tileSize / 2, tileSize, tileSize);
    painter.setBrush(l.tileFill);
    painter.drawRoundedRect(tile, 7, 7);
    if (l.showsSwatch) {
        const QRectF circle(tile.center().x() - 7.5, tile.center().y() - 7.5, 15, 15);
        painter.setBrush(l.swatchFill);
        painter.drawEllipse(circle);
        // The ring is drawn inside the circle.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(rowWhite(0.85), 1.2));
        // Half of the 1.2 pen is 0.6, so this inset puts the ring's outer edge exactly on the rim
        // of the 15-wide circle.
        painter.drawEllipse(circle.adjusted(0.6, 0.6, -0.6, -0.6));
        painter.setPen(Qt::NoPen);
    } else {
        // The symbol is rendered for the device's pixel ratio to stay sharp. The target rectangle
        // is in logical units and the source rectangle in the pixmap's own pixels.
        const double dpr = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
        const QPixmap symbol =
            paletteSymbol(item.systemImage, SymbolWeight::semibold, 14, l.symbolColor, dpr);
        painter.drawPixmap(QRectF(tile.center().x() - 7, tile.center().y() - 7, 14, 14), symbol,
                           QRectF(symbol.rect()));
    }

    // The free right edge moves left as the hint and then the badge take their space, and the text
    // gets what remains. With the row ending at 554 it starts at 544, falls to 490 after the hint,
    // and to 444 after a badge 40 wide.
    double right = rect.right() - rowPaddingX;
    if (l.shortcutHint) {
        // The fixed width keeps badges in line whatever the hint's text measures.
        const QRectF hint(right - shortcutWidth, rect.top(), shortcutWidth, rect.height());
        painter.setFont(glimmetMonospacedFont(10, QFont::Medium));
        painter.setPen(l.shortcutColor);
        painter.drawText(hint, Qt::AlignRight | Qt::AlignVCenter, rowText(*l.shortcutHint));
        right = hint.left() - rowSpacing;
    }
    if (l.showsBadge) {
        const QFont badgeFont = glimmetMonospacedFont(10, QFont::DemiBold);
        const QString badge = rowText(*item.badgeText);
        // The extra 13 leaves 6.5 on each side of the centred text.
        const double width = QFontMetricsF(badgeFont).horizontalAdvance(badge) + 13;
        const QRectF capsule(right - width, rect.center().y() - 8, width, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(l.badgeFill);
        painter.drawRoundedRect(capsule, 8, 8);
        painter.setFont(badgeFont);
        painter.setPen(l.badgeText);
        painter.drawText(capsule, Qt::AlignCenter, badge);
        right = capsule.left() - 6;
    }

    const double textLeft = tile.right() + rowSpacing;
    // In a very narrow row the hint and badge may use up the space; a negative width must not
    // reach the elision or the rectangles.
    const double textWidth = std::max(0.0, right - textLeft);
    // The one or two lines are centred as a block, and a prompt counts as the second line.
    const double textHeight = l.showsSubtitle ? titleLine + textSpacing + subtitleLine : titleLine;
    const double top = rect.center().y() - textHeight / 2;
    const QFont titleFont = glimmetSystemFont(13, l.titleSemibold ? QFont::DemiBold : QFont::Medium);
    painter.setFont(titleFont);
    painter.setPen(l.titleColor);
    // Measured with the font it is drawn in, or the cut would fall in the wrong place.
    const QString title = QFontMetricsF(titleFont).elidedText(rowText(item.title), Qt::ElideRight, textWidth);
    painter.drawText(QRectF(textLeft, top, textWidth, titleLine), Qt::AlignLeft | Qt::AlignVCenter, title);
    if (l.showsSubtitle) {
        const QFont subtitleFont = l.subtitleMonospaced ? glimmetMonospacedFont(11) : glimmetSystemFont(11);
        painter.setFont(subtitleFont);
        painter.setPen(l.subtitleColor);
        const QString subtitle =
            QFontMetricsF(subtitleFont).elidedText(rowText(l.subtitle), Qt::ElideRight, textWidth);
        painter.drawText(QRectF(textLeft, top + titleLine + textSpacing, textWidth, subtitleLine),
                         Qt::AlignLeft | Qt::AlignVCenter, subtitle);
    }
    painter.restore();
}

}  // namespace glimmet
