/*
 * Turns a list of samples into a line chart scaled to its own largest value. geometry() is a pure
 * function that maps samples to points, and paintEvent() joins those points into a line, closes
 * the same line down to the baseline for the fill, and paints the fill first so the line stays on
 * top.
 */
#include "app/ui/GlimmetSparkline.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetPainting.h"

namespace glimmet {

GlimmetSparkline::Geometry GlimmetSparkline::geometry(const std::vector<std::int64_t>& samples, double width,
                                                      double height) {
    Geometry result;
    // Written as a negation so that a NaN size is rejected as well.
    if (!(width > 4 && height > 4)) {
        return result;
    }
    std::vector<std::int64_t> plotted = samples;
    // A line needs two points, so no samples become two zeros and a single sample is repeated,
    // giving a flat line.
    if (plotted.empty()) {
        plotted = {0, 0};
    } else if (plotted.size() == 1) {
        plotted.push_back(plotted.front());
    }
    const double maximum =
        samples.empty() ? 0.0 : static_cast<double>(*std::max_element(samples.begin(), samples.end()));
    const double plotWidth = std::max(width - 12, 1.0);
    const double plotHeight = std::max(height - 12, 1.0);
    result.baseline = height - 4;
    const double divisor = static_cast<double>(std::max<std::size_t>(plotted.size() - 1, 1));
    for (std::size_t i = 0; i < plotted.size(); ++i) {
        // Spreads the points evenly with 6 free on either side: three samples in a width of 112
        // land at 6, 56 and 106.
        const double x = plotWidth * static_cast<double>(i) / divisor + 6;
        // At height 48 the baseline is 44 and the plot height 36, so the maximum sits at 8, half
        // of it at 26 and zero at 44. Negative samples count as zero. When no sample reaches 1,
        // the line lies flat at 41, which also avoids dividing by zero.
        const double y =
            maximum < 1 ? result.baseline - 3
                        : result.baseline -
                              plotHeight * (std::max<double>(static_cast<double>(plotted[i]), 0.0) / maximum);
        result.points.emplace_back(x, y);
    }
    return result;
}

GlimmetSparkline::GlimmetSparkline(std::vector<std::int64_t> samples, QWidget* parent)
    : QWidget(parent), samples_(std::move(samples)) {
    setMinimumHeight(minimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void GlimmetSparkline::setSamples(std::vector<std::int64_t> samples) {
    if (samples_ != samples) {
        samples_ = std::move(samples);
        update();
    }
}

void GlimmetSparkline::paintEvent(QPaintEvent*) {
    const Geometry shape = geometry(samples_, width(), height());
    if (shape.points.empty()) {
        return;
    }
    const GlimmetTheme theme = glimmetTheme(*this);
    QPainterPath line(shape.points.front());
    for (std::size_t i = 1; i < shape.points.size(); ++i) {
        line.lineTo(shape.points[i]);
    }
    QPainterPath area = line;
    area.lineTo(shape.points.back().x(), shape.baseline);
    area.lineTo(shape.points.front().x(), shape.baseline);
    area.closeSubpath();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The gradient starts at 8, the height of the largest sample, and fades out at the baseline.
    QLinearGradient fill(width() / 2.0, 8, width() / 2.0, shape.baseline);
    fill.setColorAt(0, withOpacity(theme.tealBright(), 0.24));
    fill.setColorAt(1, withOpacity(theme.tealBright(), 0));
    painter.fillPath(area, fill);
    QPen pen(theme.tealBright(), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.strokePath(line, pen);
}

}  // namespace glimmet
