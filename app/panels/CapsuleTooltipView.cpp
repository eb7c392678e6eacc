/*
 * Shows a single hint in a translucent widget that ignores the mouse: a hovered action's text with
 * an optional modifier chip, or else an auxiliary text. The tooltip state is the source, and its
 * change signals schedule a repaint and emit shownChanged. layout() measures fonts, cut text and
 * plate afresh on each call, and painting, plate() and shownText() all go through it, so what is
 * drawn and what is reported agree. widestPlate() shares its font and chip helpers, which lets the
 * slot be sized before any hint appears.
 */
#include "app/panels/CapsuleTooltipView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/panels/CapsuleLook.h"
#include "app/panels/CapsulePaintSupport.h"
#include "app/panels/FloatingPanelWindow.h"

namespace glimmet {

// One hint measured for the view's present width and display mode. The chip sizes stay 0 when
// there is no chip.
struct CapsuleTooltipView::Layout {
    Shown content;
    QFont textFont;
    QFont keyFont;
    QFont chipLabelFont;
    QString text;
    double textWidth = 0;
    double chipWidth = 0;
    double chipHeight = 0;
    QRectF plate;
};

CapsuleTooltipView::CapsuleTooltipView(CapsuleTooltipState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    const auto changed = [this] {
        update();
        emit shownChanged();
    };
    // The view keeps only a reference, so the state must outlive it; passing `this` as context
    // ends the connections when the view is destroyed.
    connect(&state_, &CapsuleTooltipState::hoveredActionChanged, this, changed);
    connect(&state_, &CapsuleTooltipState::auxiliaryTooltipChanged, this, changed);
}

void CapsuleTooltipView::setDisplayMode(CapsuleDisplayMode mode) {
    if (mode != displayMode_) {
        displayMode_ = mode;
        update();
        // The mode can change both the hint's words and its font weight, so the plate may change
        // size too.
        emit shownChanged();
    }
}

void CapsuleTooltipView::setCompositing(bool compositing) {
    if (compositing != compositing_) {
        compositing_ = compositing;
        // No shownChanged here: compositing alters how the plate is painted, not its text or
        // geometry.
        update();
    }
}

std::string CapsuleTooltipView::hintText(const ActionDescriptor& action, CapsuleDisplayMode mode) {
    // An icon-only button has no visible title, so the hint supplies it. Actions that need
    // confirmation and spelling actions keep their tooltip in every mode.
    if (mode == CapsuleDisplayMode::iconOnly && !action.requiresConfirmation &&
        action.kind != ActionKind::spelling) {
        return action.title;
    }
    return action.tooltip;
}

namespace {

CapsuleTooltipView::Shown actionHint(const ActionDescriptor& action, CapsuleDisplayMode mode) {
    CapsuleTooltipView::Shown shown{CapsuleTooltipView::hintText(action, mode), {}, {}};
    if (action.modifierHint) {
        shown.chipKey = modifierKeyDisplayName(action.modifierHint->symbol);
        shown.chipLabel = action.modifierHint->label;
    }
    return shown;
}

QFont hintFont(bool hoveredIconOnly) {
    return capsuleFont(11, hoveredIconOnly ? QFont::DemiBold : QFont::Medium);
}

QFont chipKeyFont() {
    return capsuleFont(10, QFont::Bold);
}

QFont chipLabelFont() {
    return capsuleFont(10.5, QFont::Medium);
}

double chipWidthOf(const CapsuleTooltipView::Shown& shown) {
    if (shown.chipKey.empty() && shown.chipLabel.empty()) {
        return 0;
    }
    // 6 inside each end and 3 between key and label: a key 10 wide and a label 30 wide make 10 + 3
    // + 30 + 12 = 55. The 3 is counted even if one of them is empty.
    return QFontMetricsF(chipKeyFont()).horizontalAdvance(QString::fromStdString(shown.chipKey)) + 3 +
           QFontMetricsF(chipLabelFont()).horizontalAdvance(QString::fromStdString(shown.chipLabel)) + 12;
}

// The plate around the whole text and the chip: 10 inside each end, 6 between them.
double plateWidthOf(const CapsuleTooltipView::Shown& shown, const QFont& textFont) {
    const double chip = chipWidthOf(shown);
    return std::ceil(QFontMetricsF(textFont).horizontalAdvance(QString::fromStdString(shown.text)) +
                     (chip > 0 ? 6 + chip : 0) + 20);
}

}  // namespace

double CapsuleTooltipView::widestPlate(const ActionBarPlan& plan, CapsuleDisplayMode mode) {
    // Must be the font layout() picks for a hovered action, or the slot would be sized for other
    // glyph widths.
    const QFont actionFont = hintFont(mode == CapsuleDisplayMode::iconOnly);
    // Stays 0 for a plan without actions, which leaves the slot at its minimum width.
    double widest = 0;
    for (const auto* actions : {&plan.primaryActions, &plan.overflowActions}) {
        for (const ActionDescriptor& action : *actions) {
            widest = std::max(widest, plateWidthOf(actionHint(action, mode), actionFont));
        }
    }
    // The more button's few words fit the narrowest slot.
    return widest;
}

std::optional<CapsuleTooltipView::Shown> CapsuleTooltipView::shown() const {
    // A hovered action wins over the auxiliary text when both are set.
    if (const auto& action = state_.hoveredAction()) {
        return actionHint(*action, displayMode_);
    }
    if (const auto& text = state_.auxiliaryTooltip()) {
        return Shown{*text, {}, {}};
    }
    return std::nullopt;
}

std::optional<CapsuleTooltipView::Layout> CapsuleTooltipView::layout() const {
    std::optional<Shown> content = shown();
    if (!content) {
        return std::nullopt;
    }
    Layout layout;
    const bool hovered = state_.hoveredAction().has_value();
    // Auxiliary text keeps the medium weight even in icon-only mode, since no action is hovered.
    layout.textFont = hintFont(hovered && displayMode_ == CapsuleDisplayMode::iconOnly);
    layout.keyFont = chipKeyFont();
    layout.chipLabelFont = chipLabelFont();
    const QFontMetricsF textMetrics(layout.textFont);
    const bool hasChip = !content->chipKey.empty() || !content->chipLabel.empty();
    if (hasChip) {
        layout.chipWidth = chipWidthOf(*content);
        layout.chipHeight = QFontMetricsF(layout.chipLabelFont).height() + 3;
    }
    // The text gives way (tail truncation) when the plate would not fit.
    const double room = width() - 20 - (hasChip ? layout.chipWidth + 6 : 0);
    // In a view 214 wide with a chip of 55, the text gets 214 - 20 - 61 = 133. The lower bound of
    // 0 covers a view too narrow for even the chip and margins.
    layout.text =
        textMetrics.elidedText(QString::fromStdString(content->text), Qt::ElideRight, std::max(0.0, room));
    // Measured after the cut, so the plate closes around the text as drawn.
    layout.textWidth = textMetrics.horizontalAdvance(layout.text);
    const double contentWidth = layout.textWidth + (hasChip ? 6 + layout.chipWidth : 0);
    // On whole pixels, whatever the text's width in the font: a window cut to the plate keeps its
    // antialiased edge.
    const double plateWidth = std::ceil(contentWidth + 20);
    // The taller of text and chip sets the height: text 14 and chip 17 give 17 + 7 = 24.
    const double plateHeight = std::ceil(std::max(textMetrics.height(), layout.chipHeight) + 7);
    // Rounding down puts the odd unit on the right: a plate of 181 in a view of 214 starts at 16
    // and leaves 17.
    layout.plate = QRectF(std::floor((width() - plateWidth) / 2), std::floor((height() - plateHeight) / 2),
                          plateWidth, plateHeight);
    // Moved last, because the measuring above still reads `content`.
    layout.content = std::move(*content);
    return layout;
}

QString CapsuleTooltipView::shownText() const {
    const std::optional<Layout> shown = layout();
    // A null string means that nothing is shown.
    return shown ? shown->text : QString();
}

std::optional<QRectF> CapsuleTooltipView::plate() const {
    if (const auto shown = layout()) {
        return shown->plate;
    }
    return std::nullopt;
}

void CapsuleTooltipView::paintEvent(QPaintEvent*) {
    const std::optional<Layout> shown = layout();
    if (!shown) {
        return;
    }
    QPainter painter(this);
    const QRectF plate = shown->plate;
    if (compositing_) {
        painter.setRenderHint(QPainter::Antialiasing);
        // A soft shadow below the plate.
        for (int i = 3; i >= 1; --i) {
            // Three faint layers, each moved down by 2, overlap to darken towards the plate. At i
            // = 3 the layer reaches 3 past each side, 1 above and 5 below.
            fillCapsuleShape(painter, plate.adjusted(-i, -i + 2, i, i + 2), QColor(0, 0, 0, 10));
        }
    } else {
        // The window is cut to the plate: its edge pixels lie on the plate's own colour, opaque.
        QPainterPath outline;
        outline.addRoundedRect(plate, plate.height() / 2, plate.height() / 2);
        QColor ground = CapsuleLook::tooltipFill();
        ground.setAlpha(255);
        painter.setClipRegion(FloatingPanelWindow::bodyRegion(outline));
        painter.fillRect(rect(), ground);
        // The ground goes down clipped and without antialiasing; the clip must be lifted before
        // the smooth plate and border are drawn over it.
        painter.setClipping(false);
        painter.setRenderHint(QPainter::Antialiasing);
    }
    fillCapsuleShape(painter, plate, CapsuleLook::tooltipFill());
    painter.setPen(QPen(CapsuleLook::tooltipBorder(), 0.8));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen's 0.8 width, so the whole stroke falls inside the plate.
    const QRectF edge = plate.adjusted(0.4, 0.4, -0.4, -0.4);
    painter.drawRoundedRect(edge, edge.height() / 2, edge.height() / 2);

    const QString key = QString::fromStdString(shown->content.chipKey);
    const QString chipLabel = QString::fromStdString(shown->content.chipLabel);
    double x = plate.left() + 10;
    painter.setFont(shown->textFont);
    painter.setPen(CapsuleLook::tooltipText());
    // The extra 1 leaves room for rounding, so the last glyph is not clipped.
    painter.drawText(QRectF(x, plate.top(), shown->textWidth + 1, plate.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, shown->text);
    // The same 6 that layout() counted, so the chip ends 10 before the plate's right edge.
    x += shown->textWidth + 6;
    if (!key.isEmpty() || !chipLabel.isEmpty()) {
        const QRectF chip(x, plate.center().y() - shown->chipHeight / 2, shown->chipWidth, shown->chipHeight);
        fillCapsuleShape(painter, chip, CapsuleLook::chipFill());
        painter.setPen(CapsuleLook::chipText());
        painter.setFont(shown->keyFont);
        const double keyWidth = QFontMetricsF(shown->keyFont).horizontalAdvance(key);
        painter.drawText(QRectF(chip.left() + 6, chip.top(), keyWidth + 1, chip.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, key);
        painter.setFont(shown->chipLabelFont);
        // Follows the sums in chipWidthOf: 6, key, 3, label, 6. The rectangle runs past the chip,
        // but left-aligned text of the measured width still ends inside it.
        painter.drawText(QRectF(chip.left() + 6 + keyWidth + 3, chip.top(), chip.width(), chip.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, chipLabel);
    }
}

}  // namespace glimmet
