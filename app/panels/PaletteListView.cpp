/*
 * Scrolls, paints and hit-tests the palette's rows for the items the view model holds. relayout()
 * stores the top and height of each row in content coordinates whenever the items change or the
 * view is resized; painting, rowRect() and rowAt() then read those two arrays and use the scroll
 * bar's value to convert to or from viewport coordinates. Hovering writes the selection into the
 * model, and the model's change signal centres the row and repaints. A left click leaves through
 * the tap callback.
 */
#include "app/panels/PaletteListView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "app/localization/Localization.h"
#include "app/panels/PaletteRowView.h"

namespace glimmet {

namespace {

constexpr double listPaddingX = 10;
constexpr double listPaddingY = 8;
constexpr double listSpacing = 3;

}  // namespace

PaletteListView::PaletteListView(QuickPaletteViewModel& model, QWidget* parent)
    : QAbstractScrollArea(parent), model_(model), colors_(PaletteColors::forAppearance(false)) {
    setObjectName("paletteList");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A click on the list must not move the keyboard focus away from where the user types.
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, move events come only while a button is held, and hovering would select
    // nothing.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet("QAbstractScrollArea { background: transparent; }");
    connect(&model_, &QuickPaletteViewModel::itemsChanged, this, [this] { relayout(); });
    connect(&model_, &QuickPaletteViewModel::selectedIndexChanged, this, [this] {
        centreRow(model_.selectedIndex());
        viewport()->update();
    });
    connect(&model_, &QuickPaletteViewModel::confirmingChanged, this, [this] { viewport()->update(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { viewport()->update(); });
    // The members hold these colours already; the call is for the scroll bar's style sheet, which
    // is built from them.
    setColors(colors_, dark_);
}

PaletteListView::~PaletteListView() = default;

void PaletteListView::setColors(const PaletteColors& colors, bool dark) {
    colors_ = colors;
    dark_ = dark;
    // A thin handle on the panel's own ground, without the desktop style's arrows.
    QColor handle = colors_.mutedInk;
    // The style sheet gets the alpha as an integer out of 255, here about 115.
    handle.setAlphaF(0.45F);
    verticalScrollBar()->setStyleSheet(
        QStringLiteral(
            "QScrollBar:vertical { width: 8px; background: transparent; margin: 4px 0; border: none; }"
            "QScrollBar::handle:vertical { background: rgba(%1, %2, %3, %4); border-radius: 3px;"
            " margin: 0 2px 0 0; min-height: 28px; }"
            "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
            "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
            .arg(handle.red())
            .arg(handle.green())
            .arg(handle.blue())
            .arg(handle.alpha()));
    viewport()->update();
}

void PaletteListView::relayout() {
    const auto& items = model_.items();
    rowTops_.resize(items.size());
    rowHeights_.resize(items.size());
    // Each top adds the previous height and the spacing: two rows 47.5 high start at 8 and 58.5,
    // and the content is 58.5 + 47.5 + 8 = 114 high.
    double y = listPaddingY;
    for (std::size_t i = 0; i < items.size(); ++i) {
        rowTops_[i] = y;
        rowHeights_[i] = PaletteRowView::height(items[i]);
        y += rowHeights_[i] + listSpacing;
    }
    // Rounding up keeps the last fraction of a pixel reachable. When the content fits, the
    // overflow is zero or negative, the range becomes 0 to 0, and the scroll bar hides and its
    // value returns to 0.
    const int overflow = static_cast<int>(std::ceil(contentHeight())) - viewport()->height();
    verticalScrollBar()->setRange(0, std::max(0, overflow));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
    viewport()->update();
}

double PaletteListView::contentHeight() const {
    // back() on an empty vector is undefined, so a list without rows is answered first.
    if (rowTops_.empty()) {
        return 0;
    }
    return rowTops_.back() + rowHeights_.back() + listPaddingY;
}

QRectF PaletteListView::rowRect(int index) const {
    // The null rectangle returned for a bad index contains no point, so rowAt() can test it like
    // any other.
    if (index < 0 || index >= static_cast<int>(rowTops_.size())) {
        return {};
    }
    const auto i = static_cast<std::size_t>(index);
    return {listPaddingX, rowTops_[i] - verticalScrollBar()->value(), viewport()->width() - 2 * listPaddingX,
            rowHeights_[i]};
}

int PaletteListView::rowAt(QPoint point) const {
    const double y = point.y() + verticalScrollBar()->value();
    // This finds the first row that starts below the point, so the row before it is the candidate.
    // With tops 8 and 58.5 and y = 57 the candidate is row 0, but that ends at 55.5: the rectangle
    // test below then rejects it, as it does a point in the side padding.
    const auto after = std::upper_bound(rowTops_.begin(), rowTops_.end(), y);
    if (after == rowTops_.begin()) {
        return -1;
    }
    const auto index = static_cast<int>(std::distance(rowTops_.begin(), after) - 1);
    return rowRect(index).contains(QPointF(point)) ? index : -1;
}

void PaletteListView::centreRow(int index) {
    if (index < 0 || index >= static_cast<int>(rowTops_.size())) {
        return;
    }
    const auto i = static_cast<std::size_t>(index);
    const double centre = rowTops_[i] + rowHeights_[i] / 2;
    // setValue() clamps to the range, so rows near either end stop short of the centre. A row at
    // 508 that is 47.5 high has its centre at 531.75; in a viewport 300 high the value becomes
    // 382.
    verticalScrollBar()->setValue(static_cast<int>(std::lround(centre - viewport()->height() / 2.0)));
}

void PaletteListView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const auto& items = model_.items();
    const double offset = verticalScrollBar()->value();
    const double bottom = offset + viewport()->height();
    builtRows_ = 0;
    const std::optional<std::string>& confirming = model_.confirmingItemID();
    // Looked up once per paint; just the row whose id is being confirmed receives it.
    const std::string prompt = L("再按一次 Enter 或点击即执行",
                                 model_.isChineseUI() ? std::string_view("zh-Hans") : std::string_view("en"));
    // The first row whose bottom is in view, then on until the view ends.
    auto first = std::upper_bound(rowTops_.begin(), rowTops_.end(), offset);
    // The row before the first one that starts below the top edge may straddle that edge, so it is
    // included. At offset 0 the first top, 8, is already below the edge and there is nothing to
    // step back to.
    if (first != rowTops_.begin()) {
        --first;
    }
    // Both sizes are checked because the items belong to the model and the tops to the last
    // relayout; a paint between a change and its relayout must not index past either.
    for (auto i = static_cast<std::size_t>(std::distance(rowTops_.begin(), first));
         i < items.size() && i < rowTops_.size() && rowTops_[i] < bottom; ++i) {
        const PaletteRowView row{
            items[i],
            static_cast<int>(i),
            static_cast<int>(i) == model_.selectedIndex(),
            dark_,
            colors_.inkStrong,
            colors_.mutedInk,
            colors_.tealAccent,
            confirming == items[i].id ? std::optional<std::string>(prompt) : std::nullopt};
        row.paint(painter, rowRect(static_cast<int>(i)));
        ++builtRows_;
    }
}

void PaletteListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Row width is read from the viewport at each use, but the scroll range and page step depend
    // on its height and have to be set again.
    relayout();
}

void PaletteListView::mouseMoveEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint());
    // Moving within the selected row leaves the model alone, and a gap between rows keeps the last
    // selection.
    if (row >= 0 && row != model_.selectedIndex()) {
        model_.setSelectedIndex(row);
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void PaletteListView::mouseReleaseEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint());
    // Other buttons, a release outside the rows, or a list without a callback go on to the base
    // class.
    if (event->button() == Qt::LeftButton && row >= 0 && onTap_) {
        // Ctrl plays command, Alt option and Super control, as in every chord of the program.
        const Qt::KeyboardModifiers held = event->modifiers();
        onTap_(row, ActionModifierState::fromKeys(held & Qt::ShiftModifier, held & Qt::AltModifier,
                                                  held & Qt::ControlModifier, held & Qt::MetaModifier));
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

}  // namespace glimmet
