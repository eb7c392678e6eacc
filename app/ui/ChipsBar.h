#pragma once

#include <QWidget>

namespace glimmet {

// A row of chips and one control at its end (the logs' category chips and level pill). Where the
// two fit side by side they share one line, the control at the end; otherwise the chips take the
// whole width as a row of their own (wrapping only where even that is too narrow) and the control
// goes to the line below, at the end. So the chips never wrap one by one beside the control.
class ChipsBar final : public QWidget {
  public:
    // The row's spacing and the least flexible space before the control.
    static constexpr int gap = 20;
    static constexpr int lineGap = 8;

    // Takes both as children; `chips` lays its chips out in rows (a height-for-width layout).
    ChipsBar(QWidget& chips, QWidget& control, QWidget* parent = nullptr);

    // Whether the chips and the control share one line at `width`.
    bool sharesOneLine(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget& chips_;
    QWidget& control_;
};

}  // namespace glimmet
