#pragma once

#include <QAbstractScrollArea>
#include <functional>
#include <vector>

#include "app/models/QuickPaletteViewModel.h"
#include "app/panels/PaletteColors.h"
#include "core/actions/ActionModifierState.h"

namespace glimmet {

// The palette's scrolling rows. Only the rows in view are built and painted; a hover highlights
// its row, a click chooses it.
class PaletteListView final : public QAbstractScrollArea {
    Q_OBJECT

  public:
    PaletteListView(QuickPaletteViewModel& model, QWidget* parent = nullptr);
    ~PaletteListView() override;

    void setColors(const PaletteColors& colors, bool dark);
    void setOnTap(std::function<void(int index, ActionModifierState)> onTap) { onTap_ = std::move(onTap); }
    // The row at a point of the viewport; -1 when there is none.
    int rowAt(QPoint viewportPoint) const;
    QRectF rowRect(int index) const;
    // How many rows the last paint built.
    int builtRowCount() const { return builtRows_; }
    // Centres the row in view, when it is in the list.
    void centreRow(int index);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void relayout();
    double contentHeight() const;

    QuickPaletteViewModel& model_;
    PaletteColors colors_;
    bool dark_ = false;
    // Top edge of each row in content coordinates.
    std::vector<double> rowTops_;
    std::vector<double> rowHeights_;
    std::function<void(int, ActionModifierState)> onTap_;
    int builtRows_ = 0;
    int pressedRow_ = -1;
};

}  // namespace glimmet
