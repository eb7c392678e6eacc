/*
 * Places two child widgets by hand, without a QLayout, on one line or on two. heightForWidth and
 * resizeEvent both decide through sharesOneLine and split the width alike, so the height reported
 * for a width is the one the placement fills; a change to one needs the same change in the other.
 */
#include "app/ui/ChipsBar.h"

#include <QResizeEvent>
#include <algorithm>

namespace glimmet {

ChipsBar::ChipsBar(QWidget& chips, QWidget& control, QWidget* parent)
    : QWidget(parent), chips_(chips), control_(control) {
    chips_.setParent(this);
    control_.setParent(this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// With chips 300 wide and a control 80 wide the limit is 300 + 20 + 80 = 400: a width of 400
// shares the line, 399 does not.
bool ChipsBar::sharesOneLine(int width) const {
    // The chips' one-row width, beside the control.
    return chips_.sizeHint().width() + gap + control_.sizeHint().width() <= width;
}

int ChipsBar::heightForWidth(int width) const {
    const int control = control_.sizeHint().height();
    if (sharesOneLine(width)) {
        return std::max(chips_.heightForWidth(width - gap - control_.sizeHint().width()), control);
    }
    return chips_.heightForWidth(width) + lineGap + control;
}

QSize ChipsBar::sizeHint() const {
    const int width = chips_.sizeHint().width() + gap + control_.sizeHint().width();
    return {width, heightForWidth(width)};
}

QSize ChipsBar::minimumSizeHint() const {
    return {std::max(chips_.minimumSizeHint().width(), control_.sizeHint().width()), 0};
}

void ChipsBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int width = event->size().width();
    const QSize control = control_.sizeHint();
    if (sharesOneLine(width)) {
        const int chipsWidth = width - gap - control.width();
        const int chipsHeight = chips_.heightForWidth(chipsWidth);
        const int line = std::max(chipsHeight, control.height());
        // The lower of the two is centred: chips 24 high beside a control 30 high make a line of
        // 30, with the chips at y = 3.
        chips_.setGeometry(0, (line - chipsHeight) / 2, chipsWidth, chipsHeight);
        control_.setGeometry(width - control.width(), (line - control.height()) / 2, control.width(),
                             control.height());
        return;
    }
    const int chipsHeight = chips_.heightForWidth(width);
    chips_.setGeometry(0, 0, width, chipsHeight);
    control_.setGeometry(width - control.width(), chipsHeight + lineGap, control.width(), control.height());
}

}  // namespace glimmet
