/*
 * Paints rounded placeholder bars and, while the sweep is active, a soft highlight band that
 * crosses them. The setters change flags, and restartSweep turns those flags and the widget's
 * visibility into either one looping animation or none. The animation writes phase_ and asks for a
 * repaint, and paintEvent turns phase_ into the band's place on each bar. Hiding drops the
 * animation, so a hidden widget drives no repaints, and showing starts it afresh.
 */
#include "app/panels/BubbleShimmerBars.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/panels/BubbleBodyStyle.h"
#include "app/ui/GlimmetPainting.h"

namespace glimmet {

// A count other than 1 becomes 3, so the drawing and sizing code has just two cases. A single bar
// stretches with its row, while three bars keep the width derived from contentWidth.
BubbleShimmerBars::BubbleShimmerBars(bool isDark, double contentWidth, QWidget* parent, int barCount)
    : QWidget(parent), isDark_(isDark), contentWidth_(contentWidth), barCount_(barCount == 1 ? 1 : 3) {
    setSizePolicy(barCount_ == 1 ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

BubbleShimmerBars::~BubbleShimmerBars() = default;

// Each width has its own floor of 40: 200 gives 200, 176 and 112, while 60 gives 60, 52.8 and 40,
// since 0.56 * 60 is only 33.6.
std::array<double, 3> BubbleShimmerBars::barWidths(double contentWidth) {
    return {std::max(contentWidth, 40.0), std::max(0.88 * contentWidth, 40.0),
            std::max(0.56 * contentWidth, 40.0)};
}

QSize BubbleShimmerBars::sizeHint() const {
    if (barCount_ == 1) {
        return {40, static_cast<int>(barHeight)};
    }
    return {static_cast<int>(std::ceil(barWidths(contentWidth_)[0])),
            static_cast<int>(3 * barHeight + 2 * barSpacing)};
}

void BubbleShimmerBars::setDark(bool isDark) {
    if (isDark != isDark_) {
        isDark_ = isDark;
        update();
    }
}

void BubbleShimmerBars::setAnimating(bool animating) {
    if (animating != animating_) {
        animating_ = animating;
        restartSweep();
    }
}

void BubbleShimmerBars::setReduceMotion(bool reduceMotion) {
    if (reduceMotion != reduceMotion_) {
        reduceMotion_ = reduceMotion;
        restartSweep();
    }
}

// Drops a running sweep first, so a flag change begins again at the resting phase. Nothing starts
// while the widget is hidden; showEvent calls this again once it is visible.
void BubbleShimmerBars::restartSweep() {
    sweep_.reset();
    phase_ = restingPhase;
    if (isSweepActive() && isVisible()) {
        sweep_ = std::make_unique<QVariantAnimation>();
        sweep_->setStartValue(restingPhase);
        sweep_->setEndValue(finalPhase);
        sweep_->setDuration(sweepMs);
        sweep_->setLoopCount(-1);
        QObject::connect(sweep_.get(), &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            phase_ = value.toDouble();
            update();
        });
        sweep_->start();
    }
    update();
}

void BubbleShimmerBars::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    restartSweep();
}

void BubbleShimmerBars::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    sweep_.reset();
    phase_ = restingPhase;
}

void BubbleShimmerBars::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor bar = isDark_ ? BubbleBodyStyle::rgb(35, 56, 66) : BubbleBodyStyle::rgb(228, 240, 238);
    const QColor highlight = isDark_ ? BubbleBodyStyle::rgb(50, 80, 93) : BubbleBodyStyle::rgb(245, 251, 250);
    const std::array<double, 3> widths = barWidths(contentWidth_);
    const std::vector<double> bars = barCount_ == 1
                                         ? std::vector<double>{std::max(40.0, static_cast<double>(width()))}
                                         : std::vector<double>(widths.begin(), widths.end());
    double y = barCount_ == 1 ? (height() - barHeight) / 2 : 0;
    for (const double width : bars) {
        const QRectF rect(0, y, width, barHeight);
        const QPainterPath path = roundedPath(rect, 4);
        painter.fillPath(path, bar);
        if (isSweepActive()) {
            const double bandWidth = 0.55 * width;
            // For a bar 100 wide the band is 55 wide. At phase -0.8 its centre is -30 and its
            // right edge -2.5; at 1.6 the centre is 210 and the left edge 182.5. Both ends lie
            // outside the bar, so the jump back between loops does not show.
            const double centre = rect.center().x() + width * phase_;
            QLinearGradient gradient(centre - bandWidth / 2, 0, centre + bandWidth / 2, 0);
            QColor clear = highlight;
            clear.setAlpha(0);
            gradient.setColorAt(0, clear);
            gradient.setColorAt(0.5, highlight);
            gradient.setColorAt(1, clear);
            painter.save();
            // Keeps the band inside the rounded corners. The save and restore around it stop this
            // clip from cutting off the next bar.
            painter.setClipPath(path);
            painter.fillRect(QRectF(centre - bandWidth / 2, y, bandWidth, barHeight), gradient);
            painter.restore();
        }
        y += barHeight + barSpacing;
    }
}

}  // namespace glimmet
