/*
 * Lays items out in wrapping lines, with the arithmetic kept in two static functions that need no
 * widgets. sizeThatFits answers how much room the items take, and placements says where each one
 * goes; the size methods use the first and setGeometry the second. Both must break lines by the
 * same rule, or the height promised to the parent would not match the lines drawn. Item sizes are
 * asked for again on each pass.
 */
#include "app/ui/pages/RulesFlowLayout.h"

#include <algorithm>
#include <cmath>

namespace glimmet {

RulesFlowLayout::RulesFlowLayout(double horizontalSpacing, double verticalSpacing, QWidget* parent)
    : QLayout(parent), horizontalSpacing_(horizontalSpacing), verticalSpacing_(verticalSpacing) {
    // The size and placement code does not account for margins, so they are set to zero here.
    setContentsMargins(0, 0, 0, 0);
}

RulesFlowLayout::~RulesFlowLayout() = default;

QSizeF RulesFlowLayout::sizeThatFits(const std::vector<QSizeF>& sizes, std::optional<double> width,
                                     double horizontalSpacing, double verticalSpacing) {
    const bool bounded = width && std::isfinite(*width);
    const double available = bounded ? *width : 0;
    double advance = 0;
    double lineHeight = 0;
    double finished = 0;
    double widest = 0;
    for (const QSizeF& size : sizes) {
        // The first item of a line never wraps, which keeps an oversized item from leaving a blank
        // line above it. With widths 40, 50 and 30, spacing 10 and 100 available, the second item
        // ends exactly at 100 and stays; the third would end at 140 and wraps. At height 20 and
        // vertical spacing 6 the total is 46.
        if (advance > 0 && bounded && advance + size.width() > available) {
            finished += lineHeight + verticalSpacing;
            advance = 0;
            lineHeight = 0;
        }
        // Measured before the spacing is added, so the gap after a line's last item does not
        // count.
        widest = std::max(widest, advance + size.width());
        advance += size.width() + horizontalSpacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    // Takes the whole offered width when the lines fit, but reports the real extent when an item
    // is wider: 130 for a 130 item in 100.
    const double reportedWidth = bounded && available >= widest ? available : widest;
    const double height = sizes.empty() ? 0 : finished + lineHeight;
    return {reportedWidth, height};
}

std::vector<QPointF> RulesFlowLayout::placements(const std::vector<QSizeF>& sizes, const QRectF& bounds,
                                                 double horizontalSpacing, double verticalSpacing) {
    std::vector<QPointF> points;
    double x = bounds.left();
    double y = bounds.top();
    double lineHeight = 0;
    for (const QSizeF& size : sizes) {
        if (x > bounds.left() && x + size.width() > bounds.left() + bounds.width()) {
            x = bounds.left();
            y += lineHeight + verticalSpacing;
            lineHeight = 0;
        }
        points.emplace_back(x, y);
        x += size.width() + horizontalSpacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    return points;
}

void RulesFlowLayout::addItem(QLayoutItem* item) {
    // QLayout hands each item over as a raw pointer; from here on the layout owns it.
    items_.emplace_back(item);
}

int RulesFlowLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* RulesFlowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)].get() : nullptr;
}

QLayoutItem* RulesFlowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    // Ownership passes to the caller, and the erase moves later items down one index.
    QLayoutItem* item = items_[static_cast<std::size_t>(index)].release();
    items_.erase(items_.begin() + index);
    return item;
}

std::vector<QSizeF> RulesFlowLayout::itemSizes() const {
    std::vector<QSizeF> sizes;
    for (const auto& item : items_) {
        // An empty item still gets an entry, so that index i here means index i in items_.
        sizes.emplace_back(item->isEmpty() ? QSizeF() : QSizeF(item->sizeHint()));
    }
    return sizes;
}

QSize RulesFlowLayout::sizeHint() const {
    const QSizeF size = sizeThatFits(itemSizes(), std::nullopt, horizontalSpacing_, verticalSpacing_);
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

// The width of the widest item, paired with the height that wrapping at this width needs. Widths
// 40, 50 and 30 with spacing 10 give 50 and three lines.
QSize RulesFlowLayout::minimumSize() const {
    double widest = 0;
    for (const QSizeF& size : itemSizes()) {
        widest = std::max(widest, size.width());
    }
    return {static_cast<int>(std::ceil(widest)), heightForWidth(static_cast<int>(std::ceil(widest)))};
}

int RulesFlowLayout::heightForWidth(int width) const {
    return static_cast<int>(
        std::ceil(sizeThatFits(itemSizes(), static_cast<double>(width), horizontalSpacing_, verticalSpacing_)
                      .height()));
}

void RulesFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const std::vector<QSizeF> sizes = itemSizes();
    const auto points = placements(sizes, QRectF(rect), horizontalSpacing_, verticalSpacing_);
    for (std::size_t i = 0; i < points.size(); ++i) {
        items_[i]->setGeometry(QRect(static_cast<int>(std::lround(points[i].x())),
                                     static_cast<int>(std::lround(points[i].y())),
                                     static_cast<int>(std::lround(sizes[i].width())),
                                     static_cast<int>(std::lround(sizes[i].height()))));
    }
}

}  // namespace glimmet
