/*
 * Wraps items into rows and answers Qt's size questions from the same row computation that places
 * them. rowsForLayout decides the breaks; sizeThatFits sums its rows for sizeHint and
 * heightForWidth, and setGeometry walks them to position the items. Since both paths measure
 * through itemSizes, the height reported for a width agrees with the rows placed at that width.
 */
#include "app/ui/UpdateHeaderFlowLayout.h"

#include <algorithm>
#include <cmath>

namespace glimmet {

UpdateHeaderFlowLayout::UpdateHeaderFlowLayout(double horizontalSpacing, double verticalSpacing,
                                               QWidget* parent)
    : QLayout(parent), horizontalSpacing_(horizontalSpacing), verticalSpacing_(verticalSpacing) {
    // The size and placement code does not count margins, so they stay at zero.
    setContentsMargins(0, 0, 0, 0);
}

UpdateHeaderFlowLayout::~UpdateHeaderFlowLayout() = default;

std::vector<UpdateHeaderFlowLayout::Row> UpdateHeaderFlowLayout::rowsForLayout(
    const std::vector<QSizeF>& sizes, std::optional<double> maxWidth, double horizontalSpacing) {
    std::vector<Row> rows;
    Row current;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const QSizeF size = sizes[i];
        // With widths 100, 80 and 60, spacing 8 and a maximum of 200, the first two take 188; the
        // third would need 256 and starts a new row. An exact fit stays on the row.
        if (!current.indices.empty() && maxWidth &&
            *maxWidth < current.width + horizontalSpacing + size.width()) {
            rows.push_back(std::move(current));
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

QSizeF UpdateHeaderFlowLayout::sizeThatFits(const std::vector<QSizeF>& sizes, std::optional<double> width,
                                            double horizontalSpacing, double verticalSpacing) {
    const auto rows = rowsForLayout(sizes, width, horizontalSpacing);
    double height = 0;
    double widest = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        height += (i == 0 ? 0 : verticalSpacing) + rows[i].height;
        widest = std::max(widest, rows[i].width);
    }
    // A single item 188 wide reports 200 in a width of 200, and still 188 in a width of 150.
    const double reported = width && *width >= widest ? *width : widest;
    return {reported, height};
}

void UpdateHeaderFlowLayout::addItem(QLayoutItem* item) {
    // QLayout hands each item over as a raw pointer; from here on the layout owns it.
    items_.emplace_back(item);
}

int UpdateHeaderFlowLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* UpdateHeaderFlowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)].get() : nullptr;
}

QLayoutItem* UpdateHeaderFlowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    // Ownership passes to the caller; the release has to come before the erase, which would
    // otherwise delete the item.
    QLayoutItem* item = items_[static_cast<std::size_t>(index)].release();
    items_.erase(items_.begin() + index);
    return item;
}

// Gives one size per item in order, empty ones included, so that row indices can be used on items_
// directly.
std::vector<QSizeF> UpdateHeaderFlowLayout::itemSizes() const {
    std::vector<QSizeF> sizes;
    for (const auto& item : items_) {
        sizes.emplace_back(item->isEmpty() ? QSizeF() : QSizeF(item->sizeHint()));
    }
    return sizes;
}

QSize UpdateHeaderFlowLayout::sizeHint() const {
    const QSizeF size = sizeThatFits(itemSizes(), std::nullopt, horizontalSpacing_, verticalSpacing_);
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

QSize UpdateHeaderFlowLayout::minimumSize() const {
    // The height comes from heightForWidth at the width given; as a minimum, the height of every
    // item on its own row would hold that much empty space under a header that fits on one row.
    QSizeF largest;
    for (const QSizeF& size : itemSizes()) {
        // Takes the maximum of each dimension separately: 100 by 20 and 60 by 30 give 100 by 30.
        largest = largest.expandedTo(size);
    }
    return {static_cast<int>(std::ceil(largest.width())), static_cast<int>(std::ceil(largest.height()))};
}

int UpdateHeaderFlowLayout::heightForWidth(int width) const {
    return static_cast<int>(
        std::ceil(sizeThatFits(itemSizes(), width, horizontalSpacing_, verticalSpacing_).height()));
}

void UpdateHeaderFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const std::vector<QSizeF> sizes = itemSizes();
    double y = rect.top();
    for (const Row& row : rowsForLayout(sizes, rect.width(), horizontalSpacing_)) {
        double x = rect.left();
        for (std::size_t k = 0; k < row.indices.size(); ++k) {
            const QSizeF size = row.sizes[k];
            // An item 20 high in a row 30 high starts 5 below the row's top.
            const double top = y + (row.height - size.height()) / 2;
            items_[row.indices[k]]->setGeometry(QRect(
                static_cast<int>(std::lround(x)), static_cast<int>(std::lround(top)),
                static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height()))));
            // x stays fractional and is rounded per item, so rounding errors do not add up along
            // the row.
            x += size.width() + horizontalSpacing_;
        }
        y += row.height + verticalSpacing_;
    }
}

}  // namespace glimmet
