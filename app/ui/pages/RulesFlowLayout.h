#pragma once

#include <QLayout>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <memory>
#include <optional>
#include <vector>

namespace glimmet {

// The rules page's chips: left to right, wrapping onto further lines; lines leading-aligned, items
// top-aligned at their ideal size. An item wider than the room gets a line of its own and
// overflows it. Keeps no cache.
class RulesFlowLayout final : public QLayout {
  public:
    RulesFlowLayout(double horizontalSpacing, double verticalSpacing, QWidget* parent = nullptr);
    ~RulesFlowLayout() override;

    // The size for a proposed width (none or infinite: unbounded, one line).
    static QSizeF sizeThatFits(const std::vector<QSizeF>& sizes, std::optional<double> width,
                               double horizontalSpacing, double verticalSpacing);
    // Top-left corners of the items in `bounds`.
    static std::vector<QPointF> placements(const std::vector<QSizeF>& sizes, const QRectF& bounds,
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
