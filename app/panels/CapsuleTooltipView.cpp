#include "app/panels/CapsuleTooltipView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "app/panels/CapsuleLook.h"
#include "app/panels/CapsulePaintSupport.h"

namespace glimmet {

CapsuleTooltipView::CapsuleTooltipView(CapsuleTooltipState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&state_, &CapsuleTooltipState::hoveredActionChanged, this, qOverload<>(&QWidget::update));
    connect(&state_, &CapsuleTooltipState::auxiliaryTooltipChanged, this, qOverload<>(&QWidget::update));
}

void CapsuleTooltipView::setDisplayMode(CapsuleDisplayMode mode) {
    if (mode != displayMode_) {
        displayMode_ = mode;
        update();
    }
}

std::string CapsuleTooltipView::hintText(const ActionDescriptor& action, CapsuleDisplayMode mode) {
    if (mode == CapsuleDisplayMode::iconOnly && !action.requiresConfirmation &&
        action.kind != ActionKind::spelling) {
        return action.title;
    }
    return action.tooltip;
}

std::optional<CapsuleTooltipView::Shown> CapsuleTooltipView::shown() const {
    if (const auto& action = state_.hoveredAction()) {
        Shown shown{hintText(*action, displayMode_), {}, {}};
        if (action->modifierHint) {
            shown.chipKey = modifierKeyDisplayName(action->modifierHint->symbol);
            shown.chipLabel = action->modifierHint->label;
        }
        return shown;
    }
    if (const auto& text = state_.auxiliaryTooltip()) {
        return Shown{*text, {}, {}};
    }
    return std::nullopt;
}

void CapsuleTooltipView::paintEvent(QPaintEvent*) {
    const std::optional<Shown> content = shown();
    if (!content) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hovered = state_.hoveredAction().has_value();
    const QFont textFont = capsuleFont(
        11, hovered && displayMode_ == CapsuleDisplayMode::iconOnly ? QFont::DemiBold : QFont::Medium);
    const QFont keyFont = capsuleFont(10, QFont::Bold);
    const QFont chipLabelFont = capsuleFont(10.5, QFont::Medium);
    const QFontMetricsF textMetrics(textFont);
    const QString key = QString::fromStdString(content->chipKey);
    const QString chipLabel = QString::fromStdString(content->chipLabel);
    const bool hasChip = !key.isEmpty() || !chipLabel.isEmpty();
    double chipWidth = 0;
    double chipHeight = 0;
    if (hasChip) {
        chipWidth = QFontMetricsF(keyFont).horizontalAdvance(key) + 3 +
                    QFontMetricsF(chipLabelFont).horizontalAdvance(chipLabel) + 12;
        chipHeight = QFontMetricsF(chipLabelFont).height() + 3;
    }
    // The text gives way (tail truncation) when the plate would not fit.
    const double room = width() - 20 - (hasChip ? chipWidth + 6 : 0);
    const QString text =
        textMetrics.elidedText(QString::fromStdString(content->text), Qt::ElideRight, std::max(0.0, room));
    const double textWidth = textMetrics.horizontalAdvance(text);
    const double contentWidth = textWidth + (hasChip ? 6 + chipWidth : 0);
    const double plateHeight = std::max(textMetrics.height(), chipHeight) + 7;
    const QRectF plate((width() - contentWidth - 20) / 2, (height() - plateHeight) / 2, contentWidth + 20,
                       plateHeight);

    // A soft shadow below the plate.
    for (int i = 3; i >= 1; --i) {
        fillCapsuleShape(painter, plate.adjusted(-i, -i + 2, i, i + 2), QColor(0, 0, 0, 10));
    }
    fillCapsuleShape(painter, plate, CapsuleLook::tooltipFill());
    painter.setPen(QPen(CapsuleLook::tooltipBorder(), 0.8));
    painter.setBrush(Qt::NoBrush);
    const QRectF edge = plate.adjusted(0.4, 0.4, -0.4, -0.4);
    painter.drawRoundedRect(edge, edge.height() / 2, edge.height() / 2);

    double x = plate.left() + 10;
    painter.setFont(textFont);
    painter.setPen(CapsuleLook::tooltipText());
    painter.drawText(QRectF(x, plate.top(), textWidth + 1, plate.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text);
    x += textWidth + 6;
    if (hasChip) {
        const QRectF chip(x, plate.center().y() - chipHeight / 2, chipWidth, chipHeight);
        fillCapsuleShape(painter, chip, CapsuleLook::chipFill());
        painter.setPen(CapsuleLook::chipText());
        painter.setFont(keyFont);
        const double keyWidth = QFontMetricsF(keyFont).horizontalAdvance(key);
        painter.drawText(QRectF(chip.left() + 6, chip.top(), keyWidth + 1, chip.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, key);
        painter.setFont(chipLabelFont);
        painter.drawText(QRectF(chip.left() + 6 + keyWidth + 3, chip.top(), chip.width(), chip.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, chipLabel);
    }
}

}  // namespace glimmet
