#pragma once

#include <QColor>
#include <QWidget>

namespace glimmet {

// A filled circle of `size` × `size` points; decoration only.
class GlimmetStatusDot final : public QWidget {
  public:
    explicit GlimmetStatusDot(QColor color, double size = 6, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return color_; }
    QSize sizeHint() const override;

    // Paints a dot of `size` centred on `center`.
    static void paint(QPainter& painter, QPointF center, double size, const QColor& color);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor color_;
    double size_;
};

}  // namespace glimmet
