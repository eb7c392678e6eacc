/*
 * Breaks item sizes into rows and turns the rows into positions. rowsForLayout does the breaking
 * both for sizeThatFits, which measures, and for placements, which positions, so the two wrap
 * alike at the same width. These three are static and work on plain sizes; the overrides feed them
 * sizes from itemSizes and round the results to whole pixels. Sizes and points belong to items by
 * their index in items_.
 */
#include "app/ui/FlowLayout.h"

#include <algorithm>
#include <cmath>

namespace glimmet {

FlowLayout::FlowLayout(double horizontalSpacing, double verticalSpacing, Qt::Alignment rowAlignment,
                       QWidget* parent)
    : QLayout(parent),
      horizontalSpacing_(horizontalSpacing),
      verticalSpacing_(verticalSpacing),
      rowAlignment_(rowAlignment) {
    // The calculations below do not read the margins, so margins set later would not move the
    // items.
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() = default;

std::vector<FlowLayout::Row> FlowLayout::rowsForLayout(const std::vector<QSizeF>& sizes,
                                                       std::optional<double> maxWidth,
                                                       double horizontalSpacing) {
    const bool bounded = maxWidth && std::isfinite(*maxWidth);
    std::vector<Row> rows;
    Row current;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const QSizeF size = sizes[i];
        // The row must already hold something before it can be closed, so an item that is too wide
        // never leaves an empty row behind. In a width of 100 with spacing 10, items 40, 50 and 30
        // wide give 40 + 10 + 50 = 100, which still fits, then 100 + 10 + 30 = 140, which starts a
        // new row.
        if (!current.indices.empty() && bounded &&
            *maxWidth < current.width + horizontalSpacing + size.width()) {
            rows.push_back(std::move(current));
            // Moving a row out leaves its width and height as they were; the next row needs a
            // fresh one to start from zero.
            current = Row{};
        }
        current.width =
            current.indices.empty() ? size.width() : current.width + horizontalSpacing + size.width();
        current.height = std::max(current.height, size.height());
        current.indices.push_back(i);
        current.sizes.push_back(size);
    }
    if (!current.indices.empty()) {
        rows.push_back(std::move(current));
    }
    return rows;
}

QSizeF FlowLayout::sizeThatFits(const std::vector<QSizeF>& sizes, std::optional<double> width,
                                double horizontalSpacing, double verticalSpacing) {
    const auto rows = rowsForLayout(sizes, width, horizontalSpacing);
    double height = 0;
    double widest = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        height += (i == 0 ? 0 : verticalSpacing) + rows[i].height;
        widest = std::max(widest, rows[i].width);
    }
    // In a width of 200, rows up to 90 wide report 200, while a row 250 wide reports 250. Without
    // a finite width the widest row is reported.
    const bool bounded = width && std::isfinite(*width);
    const double reported = bounded && *width >= widest ? *width : widest;
    return {reported, height};
}

std::vector<QPointF> FlowLayout::placements(const std::vector<QSizeF>& sizes, const QRectF& bounds,
                                            double horizontalSpacing, double verticalSpacing,
                                            Qt::Alignment rowAlignment) {
    std::vector<QPointF> points(sizes.size());
    const bool centred = rowAlignment.testFlag(Qt::AlignVCenter);
    double y = bounds.top();
    for (const Row& row : rowsForLayout(sizes, bounds.width(), horizontalSpacing)) {
        double x = bounds.left();
        for (std::size_t k = 0; k < row.indices.size(); ++k) {
            const QSizeF size = row.sizes[k];
            // The row's indices lead back to the caller's order. In a row 30 high at y = 40, an
            // item 20 high goes to y = 45 when centred and to 40 otherwise.
            points[row.indices[k]] = QPointF(x, centred ? y + (row.height - size.height()) / 2 : y);
            x += size.width() + horizontalSpacing;
        }
        y += row.height + verticalSpacing;
    }
    return points;
}

void FlowLayout::addItem(QLayoutItem* item) {
    // QLayout hands each item over as a raw pointer; from here on the layout owns it.
    items_.emplace_back(item);
}

int FlowLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)].get() : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    // Ownership passes to the caller. The release has to come before the erase, which would
    // otherwise delete the item being returned.
    QLayoutItem* item = items_[static_cast<std::size_t>(index)].release();
    items_.erase(items_.begin() + index);
    return item;
}

std::vector<QSizeF> FlowLayout::itemSizes() const {
    std::vector<QSizeF> sizes;
    for (const auto& item : items_) {
        // An empty item still gets an entry, because setGeometry uses the same index for sizes,
        // points and items_.
        sizes.emplace_back(item->isEmpty() ? QSizeF() : QSizeF(item->sizeHint()));
    }
    return sizes;
}

QSize FlowLayout::sizeHint() const {
    const QSizeF size = sizeThatFits(itemSizes(), std::nullopt, horizontalSpacing_, verticalSpacing_);
    // Rounded up so that the hinted width still holds the whole row: two items 30 wide with
    // spacing 6.5 need 66.5, and at 66 the second would wrap.
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

QSize FlowLayout::minimumSize() const {
    // The height comes from heightForWidth at the width given; as a minimum, the height of every
    // item on its own row would hold that much empty space under a flow that fits on one row.
    QSizeF largest;
    for (const QSizeF& size : itemSizes()) {
        largest = largest.expandedTo(size);
    }
    return {static_cast<int>(std::ceil(largest.width())), static_cast<int>(std::ceil(largest.height()))};
}

int FlowLayout::heightForWidth(int width) const {
    return static_cast<int>(
        std::ceil(sizeThatFits(itemSizes(), width, horizontalSpacing_, verticalSpacing_).height()));
}

void FlowLayout::setGeometry(const QRect& rect) {
    // The base class records the rectangle that geometry() returns; it does not place the items.
    QLayout::setGeometry(rect);
    const std::vector<QSizeF> sizes = itemSizes();
    const auto points = placements(sizes, QRectF(rect), horizontalSpacing_, verticalSpacing_, rowAlignment_);
    for (std::size_t i = 0; i < points.size(); ++i) {
        items_[i]->setGeometry(QRect(static_cast<int>(std::lround(points[i].x())),
                                     static_cast<int>(std::lround(points[i].y())),
                                     static_cast<int>(std::lround(sizes[i].width())),
                                     static_cast<int>(std::lround(sizes[i].height()))));
    }
}

}  // namespace glimmet
