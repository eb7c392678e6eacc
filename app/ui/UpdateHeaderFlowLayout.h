#pragma once

#include <QLayout>
#include <QSizeF>
#include <memory>
#include <optional>
#include <vector>

namespace glimmet {

// Places its items left to right in rows and wraps when the width runs out; each item is centred
// vertically in its row. Keeps no cache: every pass measures again.
class UpdateHeaderFlowLayout final : public QLayout {
  public:
    struct Row {
        std::vector<std::size_t> indices;
        std::vector<QSizeF> sizes;
        double width = 0;
        double height = 0;
    };

    UpdateHeaderFlowLayout(double horizontalSpacing, double verticalSpacing, QWidget* parent = nullptr);
    ~UpdateHeaderFlowLayout() override;

    // Greedy rows for items of `sizes`; an item never finds an empty row too narrow. No width:
    // one row.
    static std::vector<Row> rowsForLayout(const std::vector<QSizeF>& sizes, std::optional<double> maxWidth,
                                          double horizontalSpacing);
    // The size the items take in `width` (none: unbounded): the width fills a finite proposal
    // unless one row is wider.
    static QSizeF sizeThatFits(const std::vector<QSizeF>& sizes, std::optional<double> width,
                               double horizontalSpacing, double verticalSpacing);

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
    std::vector<std::unique_ptr<QLayoutItem>> items_;
};

}  // namespace glimmet
