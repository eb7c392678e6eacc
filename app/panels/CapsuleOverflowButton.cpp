/*
 * Implements a button that shows either an ellipsis or a back chevron, depending on isBack.
 * setInputs stores the new look and refreshes the texts, the size hint and the picture. Clicks and
 * pointer movement reach the owner through onTap and onHoverChange, and hovered_ also decides
 * whether paintEvent fills the background.
 */
#include "app/panels/CapsuleOverflowButton.h"

#include <QPainter>
#include <cmath>

#include "app/localization/Localization.h"
#include "app/panels/CapsulePaintSupport.h"
#include "app/panels/CapsuleSymbol.h"

namespace glimmet {
namespace {

bool overflowIconOnly(const CapsuleOverflowInputs& inputs) {
    return inputs.displayMode == CapsuleDisplayMode::iconOnly;
}

}  // namespace

CapsuleOverflowButton::CapsuleOverflowButton(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover);
    // Keeps a click from moving the keyboard focus to the button.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onTap) {
            onTap();
        }
    });
    updateTexts();
}

void CapsuleOverflowButton::updateTexts() {
    const QString text = QString::fromStdString(L(inputs_.isBack ? "返回主动作" : "更多动作"));
    // The tooltip and the accessible name are always set together, so comparing one is enough to
    // skip both.
    if (text != accessibleName()) {
        setToolTip(text);
        setAccessibleName(text);
    }
}

void CapsuleOverflowButton::setInputs(const CapsuleOverflowInputs& inputs) {
    // The bar hands its inputs over with every plan: the interface language may have changed since
    // the last one, with nothing else.
    if (inputs == inputs_) {
        updateTexts();
        return;
    }
    inputs_ = inputs;
    updateTexts();
    // The size hint depends on the display mode and the size, so layouts have to ask again.
    updateGeometry();
    update();
}

// With icons only, the padded icon is raised to the minimum sizes. An icon of 14 with 5 on each
// side makes 24, which a minimum of 28 would lift to 28. Fractions round up so that nothing is cut
// off.
QSize CapsuleOverflowButton::sizeHint() const {
    const CapsuleLook::Metrics& m = CapsuleLook::metrics(inputs_.size);
    const bool iconOnly = overflowIconOnly(inputs_);
    const double icon = iconOnly ? m.iconOnlyIconSize : m.iconSize;
    double width = icon + 2 * (iconOnly ? m.iconOnlyHorizontalPadding : m.overflowHorizontalPadding);
    double height = icon + 2 * m.buttonVerticalPadding;
    if (iconOnly) {
        width = std::max(width, m.iconOnlyMinWidth);
        height = std::max(height, m.iconOnlyMinHeight);
    }
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void CapsuleOverflowButton::setHovered(bool hovered) {
    // Only a real change goes on, so the callback never hears the same state twice in a row. The
    // flag is set before the call, and isHovered already gives the new value inside it.
    if (hovered == hovered_) {
        return;
    }
    hovered_ = hovered;
    update();
    if (onHoverChange) {
        onHoverChange(hovered);
    }
}

void CapsuleOverflowButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    setHovered(true);
}

void CapsuleOverflowButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void CapsuleOverflowButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const CapsuleLook look(inputs_.size, inputs_.skin, inputs_.darkAppearance);
    if (isDown()) {
        const QPointF c = QRectF(rect()).center();
        // Moving the origin to the centre and back makes the pressed button shrink around its
        // middle: 40 pixels wide become 37.2, 1.4 less on each side. It comes before any drawing,
        // so the hover fill and the symbol shrink together.
        painter.translate(c);
        painter.scale(0.93, 0.93);
        painter.translate(-c);
    }
    if (hovered_) {
        fillCapsuleShape(painter, rect(), look.hoverFill());
    }
    const double icon = overflowIconOnly(inputs_) ? look.m.iconOnlyIconSize : look.m.iconSize;
    const QPointF c = QRectF(rect()).center();
    paintCapsuleSymbol(painter, QRectF(c.x() - icon / 2, c.y() - icon / 2, icon, icon),
                       inputs_.isBack ? "chevron.left" : "ellipsis", look.label(), SymbolWeight::semibold);
}

}  // namespace glimmet
