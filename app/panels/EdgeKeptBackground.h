#pragma once

#include <QColor>
#include <QPixmap>

class QPainter;

namespace glimmet {

// A panel's drawn background kept as its four edges and the one colour of its middle. A panel's
// shadow, rounded corners and border lie along its sides, and its middle is one colour: the edges
// take a quarter of the whole picture's memory and draw the same pixels. A picture whose middle is
// not one colour is kept whole.
class EdgeKeptBackground {
  public:
    EdgeKeptBackground() = default;
    // `whole` as drawn; `edge`: the logical width along each side that holds everything besides the
    // middle's colour.
    EdgeKeptBackground(const QPixmap& whole, int edge);

    bool isNull() const { return whole_.isNull() && top_.isNull(); }
    double devicePixelRatio() const { return ratio_; }
    bool keptWhole() const { return !whole_.isNull(); }
    // The bytes of the pixels kept.
    qsizetype byteCount() const;

    // Draws at the painter's origin what `whole` draws there.
    void paint(QPainter& painter) const;

  private:
    double ratio_ = 1;
    QPixmap whole_;
    QPixmap top_;
    QPixmap bottom_;
    QPixmap left_;
    QPixmap right_;
    QColor middle_;
    QRectF middleRect_;
};

}  // namespace glimmet
