#pragma once

#include <QColor>
#include <QWidget>

namespace glimmet {

// A line one pixel high across its row, filled with one colour: the hairline between parts of a
// card or a panel.
class FilledLine final : public QWidget {
  public:
    explicit FilledLine(QColor color = {}, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return color_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor color_;
};

}  // namespace glimmet
