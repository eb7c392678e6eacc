#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <functional>

class QPainter;
class QWidget;

namespace glimmet {

// The colour at `opacity` times its own alpha.
QColor withOpacity(QColor color, double opacity);
// The colour `t` of the way from `from` to `to` (components and alpha).
QColor mixColors(const QColor& from, const QColor& to, double t);
// A fully rounded rectangle: the radius is half the shorter side.
QPainterPath capsulePath(const QRectF& rect);
QPainterPath roundedPath(const QRectF& rect, double radius);
// Fills `path` blurred by `radius` (a Gaussian of about half that deviation), moved by `offset`.
void paintSoftShadow(QPainter& painter, const QPainterPath& path, const QColor& color, double radius,
                     QPointF offset);
// The same shadow for roundedPath(rect, cornerRadius), at any size for the cost of a small one:
// its corners and one line of each edge are blurred once per look and stretched along the sides.
void paintSoftRoundedRectShadow(QPainter& painter, const QRectF& rect, double cornerRadius,
                                const QColor& color, double radius, QPointF offset);
// Runs `paint` on a painter for `widget`; below full opacity the drawing is composed first and
// then laid down as one layer, so overlapping shapes fade together rather than show through.
void paintWidgetLayer(QWidget& widget, double opacity, const std::function<void(QPainter&)>& paint);
// The ring of a control that has the keyboard focus, inside `path`.
void paintFocusRing(QPainter& painter, const QPainterPath& path, const QColor& ink);
// Strokes the inside of `path` (its outline clipped to itself) in `color`, `width` wide.
void strokeInside(QPainter& painter, const QPainterPath& path, const QColor& color, double width);

}  // namespace glimmet
