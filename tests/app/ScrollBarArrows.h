/*
 * Asks a scroll bar's own style for the rectangles of its two arrow buttons and answers true as
 * soon as one of them is not empty.
 */
#pragma once

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

namespace glimmet::testing_support {

// Whether the bar's style gives it arrow buttons at its ends (the desktop style's look).
inline bool hasArrowButtons(QScrollBar& bar) {
    bar.ensurePolished();
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    // A bar with nothing to scroll may have equal ends, so the range is widened for the question:
    // 0 to 0 is asked about as 0 to 100.
    option.maximum = std::max(bar.maximum(), bar.minimum() + 100);
    option.sliderPosition = bar.value();
    option.sliderValue = bar.value();
    option.pageStep = std::max(bar.pageStep(), 10);
    option.singleStep = bar.singleStep();
    if (bar.orientation() == Qt::Horizontal) {
        option.state |= QStyle::State_Horizontal;
    }
    for (const QStyle::SubControl arrow : {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine}) {
        if (!bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, &bar).isEmpty()) {
            return true;
        }
    }
    return false;
}

}  // namespace glimmet::testing_support
