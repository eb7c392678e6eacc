#pragma once

#include <QLayout>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <memory>
#include <optional>
#include <vector>

namespace glimmet {

// Places its items left to right in rows at their ideal size and wraps when the width runs out;
// rows are leading-aligned, and an item wider than the room gets a row of its own and overflows
// it. Within its row an item sits at the top or is centred vertically. Keeps no cache: every pass
// measures again.
class FlowLayout final : public QLayout {
  public:
    struct Row {
        std::vector<std::size_t> indices;
        std::vector<QSizeF> sizes;
        double width = 0;
        double height = 0;
    };

    // `rowAlignment`: Qt::AlignTop or Qt::AlignVCenter.
    FlowLayout(double horizontalSpacing, double verticalSpacing, Qt::Alignment rowAlignment,
               QWidget* parent = nullptr);
    ~FlowLayout() override;

    // Greedy rows for items of `sizes`; an item never finds an empty row too narrow. No width
    // (or an infinite one): one row.
    static std::vector<Row> rowsForLayout(const std::vector<QSizeF>& sizes, std::optional<double> maxWidth,
                                          double horizontalSpacing);
    // The size the items take in `width` (none or infinite: unbounded): the width fills a finite
    // proposal unless one row is wider.
    static QSizeF sizeThatFits(const std::vector<QSizeF>& sizes, std::optional<double> width,
                               double horizontalSpacing, double verticalSpacing);
    // Top-left corners of the items in `bounds`.
    static std::vector<QPointF> placements(const std::vector<QSizeF>& sizes, const QRectF& bounds,
                                           double horizontalSpacing, double verticalSpacing,
                                           Qt::Alignment rowAlignment = Qt::AlignTop);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect& rect) override;

  private:
    std::vector<QSizeF> itemSizes() const;

    double horizontalSpacing_;
    double verticalSpacing_;
    Qt::Alignment rowAlignment_;
    std::vector<std::unique_ptr<QLayoutItem>> items_;
};

}  // namespace glimmet
